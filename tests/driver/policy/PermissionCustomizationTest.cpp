// OEM/ODM customisation: the 19h keyword block as the BIOS receives it,
// the strings it answers in the debug log, and the 1Ah announcements.
#include <string>
#include <vector>

#include "base/BaseString.h"
#include "driver/cmdline/Options.h"
#include "driver/core/Payloads.h"
#include "driver/policy/Permission.h"
#include "sim/bios/handlers/Permission.h"
#include "tests/driver/policy/PermissionHarness.h"

namespace permissiontest {
namespace {

// The 19h keyword block reaches the BIOS as input staged through EDI.
const UINT8 kStagedBlock = SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_EDI;

// The 256-byte block: Text, then 0xFF, then zeros.
std::vector<UINT8> Block(const std::string& Text) {
  std::vector<UINT8> block(CUSTOMIZATION_1_BLOCK_SIZE, 0);
  std::copy(Text.begin(), Text.end(), block.begin());
  // Text must be shorter than the block. For example, "ECCMD\0" (6 bytes) puts the 0xFF at index
  // 6.
  block[Text.size()] = 0xFF;
  return block;
}

// Options are recorded as command-line arguments. CarriesEc builds a driver image with an EC
// payload and locates it, so the EC keyword comes from the image and not from an option.
struct KeywordCase {
  const char* Name;
  std::vector<std::u16string> Options;
  bool CarriesEc;
  std::string Sent;  // the strings with their NULs, before the 0xFF
};

class KeywordTest : public PermissionTest, public testing::WithParamInterface<KeywordCase> {};

TEST_P(KeywordTest, BlockAsTheBiosReceivesIt) {
  const KeywordCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Prepare(Base(), "", c.Options));
  std::vector<UINT8> image;
  if (c.CarriesEc) {
    drivertest::DriverImage layout;
    layout.Optional = {PayloadTagEcImage};
    image = drivertest::BuildDriverImage(layout);
    // The payloads must be located before the call for the EC image to count.
    ASSERT_TRUE(LocatePayloads(image.data(), image.size()));
  }

  EXPECT_TRUE(OemOdmCustomization1());

  ASSERT_EQ(Calls(0x19), 1u);
  // Each case makes exactly one 19h call, with CL = 1.
  EXPECT_EQ(Entries(0x19)[0].In.Ecx & 0xFF, 1u);
  EXPECT_EQ(Staged(0x19, kStagedBlock), Block(c.Sent));
}

// With no keyword the block holds one NUL and then the 0xFF. -ec, -ecb, -ecp and an EC payload
// each send ECCMD. When both are present, ECCMD comes before MFG.
INSTANTIATE_TEST_SUITE_P(
    Runs, KeywordTest,
    testing::Values(KeywordCase{"NoKeyword", {}, false, std::string("\0", 1)},
                    KeywordCase{"EcFile", {u"-ec"}, false, std::string("ECCMD\0", 6)},
                    KeywordCase{"EcBlocks", {u"-ecb"}, false, std::string("ECCMD\0", 6)},
                    KeywordCase{"EcContainer", {}, true, std::string("ECCMD\0", 6)},
                    KeywordCase{"Mfg", {u"-mfg"}, false, std::string("MFG\0", 4)},
                    KeywordCase{"EcAndMfg", {u"-ecp", u"-mfg"}, false, std::string("ECCMD\0MFG\0", 10)}),
    [](const testing::TestParamInfo<KeywordCase>& Info) { return std::string(Info.param.Name); });

TEST_F(PermissionTest, OemParametersLeadTheBlock) {
  ASSERT_NO_FATAL_FAILURE(Prepare(Base(), "", {u"-mfg"}));
  // The OEM list is set after Prepare, directly in gOptions. Its '#' separators become NULs in the
  // block, ahead of the keywords.
  AsciiStrCpyS(gOptions.OemParameterList, OEM_PARAMETER_LIST_SIZE, "CUS1#CUSB2#");

  EXPECT_TRUE(OemOdmCustomization1());

  EXPECT_EQ(Staged(0x19, kStagedBlock), Block(std::string("CUS1\0CUSB2\0MFG\0", 15)));
}

TEST_F(PermissionTest, FullParameterListKeepsTheListEnd) {
  ASSERT_NO_FATAL_FAILURE(Prepare(Base(), "", {u"-mfg"}));
  // A list of OEM_PARAMETER_LIST_SIZE - 2 'A's and a '#' fills the list buffer together with its
  // NUL.
  const std::string full = std::string(OEM_PARAMETER_LIST_SIZE - 2, 'A') + "#";
  AsciiStrCpyS(gOptions.OemParameterList, OEM_PARAMETER_LIST_SIZE, full.c_str());

  EXPECT_TRUE(OemOdmCustomization1());

  // No room for "MFG#": the block holds the parameters and ends in 0xFF.
  std::vector<UINT8> sent = Staged(0x19, kStagedBlock);
  ASSERT_EQ(sent.size(), size_t(CUSTOMIZATION_1_BLOCK_SIZE));
  // Traced: the A's end at OEM_PARAMETER_LIST_SIZE - 3 and the '#' became a NUL at size - 2. The
  // 0xFF follows at size - 1, with no MFG.
  EXPECT_EQ(sent[OEM_PARAMETER_LIST_SIZE - 3], 'A');
  EXPECT_EQ(sent[OEM_PARAMETER_LIST_SIZE - 2], 0);
  EXPECT_EQ(sent[OEM_PARAMETER_LIST_SIZE - 1], 0xFF);
}

TEST_F(PermissionTest, AnswerStringsGoToTheDebugLog) {
  SIM_BIOS_PROFILE profile = Base();
  // The answer holds "OEMX", an empty string, a 32-character string and then 0xFF: 5 + 1 + 33 + 1
  // = 40 bytes.
  const std::string answer("OEMX\0\0LONGER-THAN-A-SLOT-OF-THIRTY-ONE\0\xFF", 40);
  std::copy(answer.begin(), answer.end(), profile.Permissions.Customization1);
  profile.Permissions.Customization1Length = UINT32(answer.size());
  ASSERT_NO_FATAL_FAILURE(Prepare(profile));

  EXPECT_TRUE(OemOdmCustomization1());

  EXPECT_NE(Debug().find("===== 19h Input String =====\r\n"), std::string::npos);
  EXPECT_NE(Debug().find("===== 19h Output String =====\r\n"), std::string::npos);
  // Each string is logged on its own line, indented six spaces, and the empty one stays as an
  // empty line. The 32-character one is cut to 31 characters.
  EXPECT_NE(Debug().find("OEM/ODM customization-1 (19h)\r\n-----+-----------------\r\n"
                         "      OEMX\r\n      \r\n      LONGER-THAN-A-SLOT-OF-THIRTY-ON\r\n<=== OemOdmCustomization1"),
            std::string::npos)
      << Debug();
}

TEST(Customization1Answer, NeverReadsPastTheBlock) {
  // No 0xFF and no NUL: no string ends inside the block.
  std::vector<UINT8> block(CUSTOMIZATION_1_BLOCK_SIZE, 'x');
  // The count returned is the number of strings read into gPermission.Answers.
  EXPECT_EQ(ReadCustomization1Answer(block.data()), 0u);
  // Every byte a NUL and no end: one empty string per byte, as far as the
  // slots go.
  std::fill(block.begin(), block.end(), 0);
  // The count stops at CUSTOMIZATION_1_SLOTS even though the block has more NULs, and the last
  // slot holds an empty string.
  EXPECT_EQ(ReadCustomization1Answer(block.data()), UINT32(CUSTOMIZATION_1_SLOTS));
  EXPECT_STREQ(gPermission.Answers[CUSTOMIZATION_1_SLOTS - 1], "");
}

TEST_F(PermissionTest, RefusedCustomization1ChangesNothing) {
  SIM_BIOS_PROFILE profile = Base();
  // With 19h lacking, the call returns FALSE, writes nothing to the screen and stores no answers.
  profile.Permissions.Lacks = SIM_BIOS_LACKS_CUSTOMIZATION_1;
  ASSERT_NO_FATAL_FAILURE(Prepare(profile));

  EXPECT_FALSE(OemOdmCustomization1());

  EXPECT_NE(Debug().find("<=== OemOdmCustomization1 (BIOS return not success)"), std::string::npos);
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(gPermission.AnswerCount, 0u);
}

struct AnnouncementCase {
  const char* Name;
  UINT8 Action;
  UINT8 Status;
};

class AnnouncementTest : public PermissionTest, public testing::WithParamInterface<AnnouncementCase> {};

TEST_P(AnnouncementTest, ReachesTheBiosInClAndCh) {
  const AnnouncementCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Prepare());

  EXPECT_TRUE(SMI_OemOdmCustom2(c.Action, c.Status));

  SIM_BIOS_CUSTOMIZATION_2 requests[4] = {};
  // The simulated BIOS copies up to four recorded 1Ah requests and returns how many there were;
  // each announcement is exactly one.
  ASSERT_EQ(SimBiosCustomization2Requests(Bios.get(), requests, 4), 1u);
  EXPECT_EQ(requests[0].Action, c.Action);
  EXPECT_EQ(requests[0].Status, c.Status);
  // The debug log shows Action and Status in decimal.
  EXPECT_NE(Debug().find(" Action " + std::to_string(c.Action) + "\r\n Status " + std::to_string(c.Status) +
                         "\r\n"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Announcements, AnnouncementTest,
                         testing::Values(AnnouncementCase{"BeforeFlash", 1, 0},
                                         AnnouncementCase{"AfterSuccess", 2, 1},
                                         AnnouncementCase{"AfterFailure", 2, 2}),
                         [](const testing::TestParamInfo<AnnouncementCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// A BIOS lacking 1Ah does not stop the caller: the call returns TRUE and exits without a failure
// note.
TEST_F(PermissionTest, AnnouncementNotSupportedCountsAsSuccess) {
  SIM_BIOS_PROFILE profile = Base();
  profile.Permissions.Lacks = SIM_BIOS_LACKS_CUSTOMIZATION_2;
  ASSERT_NO_FATAL_FAILURE(Prepare(profile));

  EXPECT_TRUE(SMI_OemOdmCustom2(CUSTOMIZATION_2_BEFORE_FLASH, CUSTOMIZATION_2_STATUS_NONE));

  EXPECT_NE(Debug().find("<=== SMI_OemOdmCustom2\r\n"), std::string::npos) << Debug();
}

TEST_F(PermissionTest, AnnouncementFailureStopsTheCaller) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  // Fail is given 0x1A and 0x25 so that the 1Ah call fails; the announcement then returns FALSE.
  Fail(0x1A, 0x25);

  EXPECT_FALSE(SMI_OemOdmCustom2(CUSTOMIZATION_2_AFTER_FLASH, CUSTOMIZATION_2_STATUS_SUCCESS));

  EXPECT_NE(Debug().find("<=== SMI_OemOdmCustom2 (TELUX fail)"), std::string::npos) << Debug();
}

}  // namespace
}  // namespace permissiontest
