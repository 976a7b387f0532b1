// 21h: the EC part's size asked once per run, the image's size index sent
// with it, single and several parts, a BIOS without the query, and the
// size check that follows.
#include <cstdio>
#include <cstring>

#include "driver/companion/EcUpdate.h"
#include "driver/config/Settings.h"
#include "tests/driver/companion/EcFixture.h"

namespace {
using ectest::EcTest;
using testing::HasSubstr;
using testing::Not;

// Lowercase hex with no prefix or padding, as the log prints sizes; e.g. 0x18000 gives "18000".
std::string Hex(UINT32 Value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%x", Value);
  return text;
}

struct PartCase {
  const char* Name;
  std::vector<UINT32> Parts;  // of the profile
  bool Lacks21h;
  UINT8 Ignore21h;
  UINT32 ImageSize;
  UINT32 SentIndex;  // CH
  bool Fits;
  std::vector<std::string> LogLines;
};

class EcPartSizeTest : public EcTest, public testing::WithParamInterface<PartCase> {};

TEST_P(EcPartSizeTest, AsksTheBiosAndJudgesTheImage) {
  const PartCase& c = GetParam();
  // The edit is a captureless lambda turned into a function pointer, so the case reaches it
  // through this static copy, which must be filled before Start calls the edit.
  static PartCase current;
  current = c;
  Start([](SIM_BIOS_PROFILE* Profile) {
    // The profile's EC description is cleared first, so only the case's parts and PartCount
    // remain.
    Profile->Companions.Ec = {};
    Profile->Companions.Ec.PartCount = UINT32(current.Parts.size());
    std::copy(current.Parts.begin(), current.Parts.end(), Profile->Companions.Ec.PartSizes);
    if (current.Lacks21h) {
      ectest::LackEcInfo(Profile);
    }
  });
  // Five retries are allowed, yet every case expects a single 21h entry, so a failing answer is
  // not asked again.
  gSettings.Others.SMIErrorRetry = 5;
  gSettings.UpdateEC.Ignore_21h = c.Ignore21h;

  EXPECT_EQ(SMI_CheckEcPartSize(c.ImageSize), c.Fits ? TRUE : FALSE);

  // Asked once, with the image's size index in CH and its size in the block.
  std::vector<SIM_BIOS_LOG_ENTRY> calls = Entries(0x21);
  // Exactly one 21h entry, also when the BIOS lacks the query.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ((calls[0].In.Ecx >> 8) & 0xFF, c.SentIndex);
  // The index is padded to two characters, so 1 shows as " 1" and 0xFF as "255"; e.g. 0x18000 logs
  // "EC image size 0x18000 (96K) index 255".
  EXPECT_THAT(EcLog(), HasSubstr(" EC image size 0x" + Hex(c.ImageSize) + " (" +
                                 std::to_string(c.ImageSize / 1024) + "K) index " +
                                 (c.SentIndex < 10 ? " " : "") + std::to_string(c.SentIndex) + "\r\n"));
  for (const std::string& line : c.LogLines) {
    EXPECT_THAT(EcLog(), HasSubstr(line));
  }
  // The failure message reaches the screen only when the query is missing and Ignore_21h is 0;
  // with Ignore_21h set the check goes on without it.
  if (c.Lacks21h && c.Ignore21h == 0) {
    EXPECT_EQ(Screen(), "Get EC part information failed.\n");
  } else {
    EXPECT_EQ(Screen(), "");
  }
}

// Index is the text shown between the bars, e.g. " 1" for one part or "ff" when several parts are
// listed.
std::string PartLog(UINT32 Size, const char* Index) {
  return " EC part size 0x" + Hex(Size) + " (" + std::to_string(Size / 1024) + "K) Index |" + Index + "|\r\n";
}

// A 128K image sends index 1, 256K index 2 and 96K 0xFF. Several parts log part size 0 with index
// ff and add up to a whole size, 0x10000+0x8000=0x18000. With 21h ignored the part size follows
// the image's index: 128K gives 128K, while 96K gives 0K and fails.
INSTANTIATE_TEST_SUITE_P(
    Answers, EcPartSizeTest,
    testing::Values(
        PartCase{"OnePartOfTheImageSize", {0x20000}, false, 0, 0x20000, 1, true,
                 {PartLog(0x20000, " 1"), "<=== Process21hOutputData (Single EC part)\r\n",
                  " EC image size (128K) / EC part size (128K)\r\n", "<=== SMI_CheckEcPartSize\r\n"}},
        PartCase{"ImageOfNoTableSizeGoesWithIndexFF", {0x20000}, false, 0, 0x18000, 0xFF, true,
                 {" EC image size (96K) / EC part size (128K)\r\n"}},
        PartCase{"ImageLargerThanThePart", {0x20000}, false, 0, 0x40000, 2, false,
                 {"<=== CheckEcPartSize (EC image size is too large)\r\n",
                  "<=== SMI_CheckEcPartSize (EC part size check failed)\r\n"}},
        PartCase{"SeveralParts", {0x10000, 0x8000}, false, 0, 0x18000, 0xFF, true,
                 {PartLog(0, "ff"),
                  " EC part information (21h)\r\nindex|    size\r\n-----+-----------\r\n"
                  " 01  | 0x00010000\r\n 02  | 0x00008000\r\n Whole EC size 0x00018000\r\n"}},
        PartCase{"SeveralPartsTooSmall", {0x10000, 0x8000}, false, 0, 0x20000, 1, false,
                 {"<=== CheckEcPartSize (EC image size is too large)\r\n"}},
        PartCase{"OnePartOfNoTableSizeHasNoList", {0x30000}, false, 0, 0x20000, 1, false,
                 {"<=== Process21hOutputData (Signature incorrect)\r\n",
                  "<=== FuncGetEcPartInfo (Output structure incorrect)\r\n",
                  "<=== SMI_CheckEcPartSize (Get EC part information failed)\r\n"}},
        PartCase{"NotSupportedEndsAtOnce", {0x20000}, true, 0, 0x20000, 1, false,
                 {"TELUX function not support\r\n<=== Telux_21h (BIOS return not success)\r\n",
                  "<=== FuncGetEcPartInfo (TELUX failed)\r\n"}},
        PartCase{"IgnoredAnswerTakesTheImageSize", {0x20000}, true, 1, 0x20000, 1, true,
                 {" Ignore TELUX 21h.\r\n", PartLog(0x20000, " 1"),
                  " EC image size (128K) / EC part size (128K)\r\n"}},
        PartCase{"IgnoredAnswerOfNoTableSizeIsNoPart", {0x20000}, true, 1, 0x18000, 0xFF, false,
                 {" Ignore TELUX 21h.\r\n", " EC image size (96K) / EC part size (0K)\r\n",
                  "<=== CheckEcPartSize (EC image size is too large)\r\n"}}),
    [](const testing::TestParamInfo<PartCase>& Info) { return std::string(Info.param.Name); });

TEST_F(EcTest, PartIsAskedOncePerRunAndFailureIsKept) {
  Start(ectest::LackEcInfo);

  // The failed answer is kept: the second check, for another size, neither asks again nor shows
  // the message a second time.
  EXPECT_FALSE(SMI_CheckEcPartSize(0x20000));
  EXPECT_FALSE(SMI_CheckEcPartSize(0x10000));

  EXPECT_EQ(Calls(0x21), 1u);
  EXPECT_EQ(Screen(), "Get EC part information failed.\n");
}

TEST_F(EcTest, LaterChecksUseTheFirstAnswer) {
  Start();

  // The profile's part is 128K: sizes up to 0x20000 fit and 0x20001 does not, all judged from the
  // one 21h answer.
  EXPECT_TRUE(SMI_CheckEcPartSize(0x10000));
  EXPECT_TRUE(SMI_CheckEcPartSize(0x20000));
  EXPECT_FALSE(SMI_CheckEcPartSize(0x20001));

  EXPECT_EQ(Calls(0x21), 1u);
}

TEST_F(EcTest, DockWarningComesFromTheMessageTable) {
  Start(ectest::LackEcInfo);
  // Entry A04 of [MessageStringTable] replaces the built-in text on the screen.
  InstallIni("[MessageStringTable]\nmessagestringA04=Dock the notebook, then try again.\n");

  EXPECT_FALSE(SMI_CheckEcPartSize(0x20000));

  EXPECT_EQ(Screen(), "Dock the notebook, then try again.\n");
}

struct ListCase {
  const char* Name;
  UINT32 Count;
  std::vector<UINT32> Sizes;
  bool Accepted;
  UINT32 Whole;
  const char* Reason;  // of Process21hOutputData; nullptr: none
};

class EcPartListTest : public EcTest, public testing::WithParamInterface<ListCase> {};

TEST_P(EcPartListTest, ReadsTheListWithinTheBlock) {
  const ListCase& c = GetParam();
  Start();
  // A well-formed answer block built by hand (signature, part count in Size, sizes in Parts) is
  // given to Process21hOutputData directly, with no BIOS call.
  EC_INFO_BLOCK answer = {};
  std::memcpy(answer.Signature, "$ECINFO_", 8);
  answer.Size = c.Count;
  std::copy(c.Sizes.begin(), c.Sizes.end(), answer.Parts);

  EXPECT_EQ(Process21hOutputData(EC_SIZE_INDEX_NONE, &answer), c.Accepted ? TRUE : FALSE);

  if (c.Accepted) {
    EXPECT_EQ(gEcUpdate.PartInfo.PartCount, c.Count);
    EXPECT_EQ(gEcUpdate.PartInfo.WholeSize, c.Whole);
  }
  EXPECT_THAT(EcLog(), HasSubstr(c.Reason != nullptr ? std::string("<=== Process21hOutputData (") + c.Reason + ")\r\n"
                                                     : std::string("<=== Process21hOutputData\r\n")));
}

// Ten parts is the most the block holds, and eleven are refused by count. 0xFFFFF000+0x2000 is
// 0x100001000, which would wrap to 0x1000 in 32 bits, but WholeSize stays at 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Lists, EcPartListTest,
    testing::Values(ListCase{"TenParts", 10, std::vector<UINT32>(10, 0x10000), true, 0xA0000, nullptr},
                    ListCase{"ElevenPartsDoNotFitTheBlock", 11, std::vector<UINT32>(10, 0x10000), false, 0,
                             "Part count incorrect"},
                    ListCase{"SizesAddingPastFourGigabytesStayLarge", 2, {0xFFFFF000u, 0x2000}, true, 0xFFFFFFFFu,
                             nullptr}),
    [](const testing::TestParamInfo<ListCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
