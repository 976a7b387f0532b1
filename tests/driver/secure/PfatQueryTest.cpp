// 41h as the PFAT update asks it: support, the size a write may carry, the
// result of the last block; and 49h, the factory-copy restore.
#include <gtest/gtest.h>

#include "driver/config/Settings.h"
#include "driver/secure/Pfat.h"
#include "driver/secure/PfatCalls.h"
#include "tests/driver/smi/TeluxHarness.h"

namespace pfattest {
namespace {

class PfatQuery : public smitest::TeluxTest {
 protected:
  // Builds the default BIOS profile with PFAT support switched on. The optional Edit runs before
  // StartBios, so a case can change the profile the BIOS starts with. Ready then prepares the
  // driver side.
  void Start(void (*Edit)(SIM_BIOS_PROFILE*)) {
    SIM_BIOS_PROFILE profile{};
    SimBiosProfileSetDefaults(&profile);
    profile.Companions.Pfat.Supported = 1;
    if (Edit != nullptr) {
      Edit(&profile);
    }
    StartBios(profile);
    Ready();
  }
  // Searches the debug log rather than the console transcript.
  bool Logged(const std::string& Text) const { return DebugLog().find(Text) != std::string::npos; }
  std::string Raw() { return Env.Screen().RawTranscript(); }
  bool Shown(const std::string& Text) { return Raw().find(Text) != std::string::npos; }
  // The first 14 bytes the BIOS was given.
  std::vector<UINT8> Request(const SIM_BIOS_LOG_ENTRY& Entry) const {
    // Only the first staged buffer of the call is read. Its bytes are kept in the BIOS log at
    // KeptOffset.
    const SIM_BIOS_STAGED& staged = Entry.Staged[0];
    const UINT8* kept = Bios->Log.Bytes + staged.KeptOffset;
    // The length is capped at 14, or at KeptLength if that is shorter, so a short kept buffer is
    // never read past its end.
    return std::vector<UINT8>(kept, kept + (staged.KeptLength < 14 ? staged.KeptLength : 14));
  }
};

// Reason is the text expected inside the parentheses of the SMI_IsSupportPfat exit line. When it
// is empty, the line must have no parentheses.
struct SupportCase {
  const char* Name;
  void (*Edit)(SIM_BIOS_PROFILE*);
  BOOLEAN Supported;
  const char* Reason;  // of SMI_IsSupportPfat, or empty
};

class PfatSupport : public PfatQuery, public ::testing::WithParamInterface<SupportCase> {};

TEST_P(PfatSupport, IsAskedOnceAndLoggedAtEveryCall) {
  const SupportCase& c = GetParam();
  Start(c.Edit);
  // The first query may cause one or more 41h calls. The count is captured afterwards.
  EXPECT_EQ(IsSupportPfat(), c.Supported);
  UINT32 asked = Calls(0x41);
  EXPECT_GE(asked, 1u);
  EXPECT_EQ(IsSupportPfat(), c.Supported);
  // The second query reuses the first answer and causes no further 41h call.
  EXPECT_EQ(Calls(0x41), asked);
  const std::string line = c.Supported ? " PFAT [Support]\r\n" : " PFAT [NOT Support]\r\n";
  std::string log = DebugLog();
  size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos);
  // The support line is searched again from just past the first hit, so it must appear once for
  // each of the two queries.
  EXPECT_NE(log.find(line, first + 1), std::string::npos);
  // For an empty Reason this is just "<=== SMI_IsSupportPfat", with no " ()".
  std::string exit = std::string("<=== SMI_IsSupportPfat") + (*c.Reason != 0 ? std::string(" (") + c.Reason + ")" : "");
  EXPECT_TRUE(Logged(exit + "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Bios, PfatSupport,
    ::testing::Values(SupportCase{"Supported", nullptr, TRUE, ""},
                      SupportCase{"NotSupported", [](SIM_BIOS_PROFILE* p) { p->Companions.Pfat.Supported = 0; }, FALSE,
                                  "Not support this data type"},
                      SupportCase{"No41h",
                                  [](SIM_BIOS_PROFILE* p) { p->Companions.Lacks |= SIM_BIOS_LACKS_EXTRA_DATA; },
                                  FALSE, "41h not implement"}),
    [](const ::testing::TestParamInfo<SupportCase>& info) { return info.param.Name; });

TEST_F(PfatQuery, TheRequestIsAnExtraDataStructure) {
  Start(nullptr);
  // A null last argument is accepted for a support query.
  ASSERT_TRUE(GetStatus41h_Pfat(PFAT_41H_SUPPORT, 0xFF, 0x1234, nullptr));
  std::vector<SIM_BIOS_LOG_ENTRY> entries = Entries(0x41);
  ASSERT_EQ(entries.size(), 1u);
  // Only the first 14 bytes are compared. They are the four signature characters and the length 14
  // as a little-endian 32-bit value, then the remaining fields. The 0xFF argument appears as
  // given, and 0x1234 appears little-endian as 0x34, 0x12.
  EXPECT_EQ(Request(entries[0]), (std::vector<UINT8>{'$', 'E', 'D', 'I', 14, 0, 0, 0, 0x58, 0xFF, 0x34, 0x12, 0, 0}));
}

// BlockSizeByte, SizeIndex and PhysicalSize are what the simulated BIOS reports; Requested is the
// size passed to the query. Shown, when not empty, must appear on screen; when empty, the screen
// must stay blank.
struct SizeCase {
  const char* Name;
  UINT8 BlockSizeByte;
  UINT8 SizeIndex;
  UINT32 PhysicalSize;
  UINT32 Requested;
  BOOLEAN Accepted;
  const char* Shown;  // on the screen, or empty
};

class PfatWriteSize : public PfatQuery, public ::testing::WithParamInterface<SizeCase> {};

// Start takes a plain function pointer, and a lambda can only convert to one if it captures
// nothing. The row is therefore copied into this global, which the lambda then reads.
SizeCase gSizeCase;

TEST_P(PfatWriteSize, IsWhatTheBiosReports) {
  gSizeCase = GetParam();
  Start([](SIM_BIOS_PROFILE* p) {
    p->Companions.Pfat.BlockSizeByte = gSizeCase.BlockSizeByte;
    p->Companions.Pfat.SizeIndex = gSizeCase.SizeIndex;
    p->Companions.Pfat.PhysicalSize = gSizeCase.PhysicalSize;
  });
  EXPECT_EQ(GetStatus41h_Pfat(PFAT_41H_SUPPORT, 0xFF, gSizeCase.Requested, nullptr), gSizeCase.Accepted);
  if (*gSizeCase.Shown != 0) {
    EXPECT_TRUE(Shown(gSizeCase.Shown)) << Raw();
  } else {
    EXPECT_EQ(Raw(), "");
  }
}

// Traced from the rows: index 3 gives a write size of 0x80000, so 0x80000 passes and 0x90000 is
// refused. Index 9 gives 0, so even 1 byte is refused. Block size 0x12 with index 0x03 fails the
// size check itself, and both bytes are printed against 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Answers, PfatWriteSize,
    ::testing::Values(
        SizeCase{"IndexThreeIs512K", 0xFF, 3, 0, 0x80000, TRUE, ""},
        SizeCase{"IndexThreeRefuses0x90000", 0xFF, 3, 0, 0x90000, FALSE,
                 "BIOS report physical size = 0x90000\r\nData size for write request = 0x80000\r\n"},
        SizeCase{"BlockSizeByte0x12WithIndexFF", 0x12, 0xFF, 0x100000, 0x1000, TRUE, ""},
        SizeCase{"BothBytesOff", 0x12, 0x03, 0, 0x1000, FALSE,
                 "Error: BIOS return size incorrect!\r\n Block Size      = 0x12 (expect value is 0xFF)\r\n Data Size Index = 0x03 (expect value is 0xFF)\r\n"},
        SizeCase{"IndexAbove8IsNothing", 0xFF, 9, 0, 1, FALSE,
                 "BIOS report physical size = 0x1\r\nData size for write request = 0x0\r\n"}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.Name; });

TEST_F(PfatQuery, AnUnsupportedTypeIsReported) {
  Start([](SIM_BIOS_PROFILE* p) { p->Companions.Pfat.Supported = 0; });
  EXPECT_FALSE(GetStatus41h_Pfat(PFAT_41H_SUPPORT, 0xFF, 0x10, nullptr));
  EXPECT_TRUE(Shown("Data type not support.\r\n"));
}

TEST_F(PfatQuery, AFailed41hCallLogsTheRequest) {
  Start(nullptr);
  // The 41h call is made to fail with code 0x30, so the driver prints its request dump and ends
  // FuncTelux_41h with the failure reason.
  Fail(0x41, 0x30);
  EXPECT_FALSE(GetStatus41h_Pfat(PFAT_41H_SUPPORT, 0xFF, 0x10, nullptr));
  EXPECT_TRUE(Logged("TELUX 41h failed. (0x30)\r\n===== 41h Alpha =====\r\n"));
  EXPECT_TRUE(Logged("<=== FuncTelux_41h (TELUX 41h failed)\r\n"));
  // The zero answer then fails the size check.
  EXPECT_TRUE(Shown("Error: BIOS return size incorrect!\r\n Block Size      = 0x00"));
}

// With nothing pending, the result query succeeds and leaves the caller's code at its old value of
// 7.
TEST_F(PfatQuery, NoResultPendingIsSuccess) {
  Start(nullptr);
  UINT64 code = 7;
  ASSERT_TRUE(SMI_PfatDataGetResult(&code));
  EXPECT_EQ(code, 7u);
}

// Restored also decides whether the BIOS restore counter must read 1 or 0. Reason is matched in
// the FuncTelux_49h exit line, as for SupportCase.
struct FactoryCopyCase {
  const char* Name;
  void (*Edit)(SIM_BIOS_PROFILE*);
  BOOLEAN Restored;
  const char* Reason;
};

class FactoryCopy : public PfatQuery, public ::testing::WithParamInterface<FactoryCopyCase> {};

TEST_P(FactoryCopy, RestoreAnswers) {
  const FactoryCopyCase& c = GetParam();
  Start(c.Edit);
  EXPECT_EQ(FuncTelux_49h(), c.Restored);
  // The simulated BIOS increases the counter only for a restore it performed, so the failing rows
  // must leave it at zero.
  EXPECT_EQ(Bios->Companions.FactoryCopyRestores, c.Restored ? 1u : 0u);
  std::string exit = std::string("<=== FuncTelux_49h") + (*c.Reason != 0 ? std::string(" (") + c.Reason + ")" : "");
  EXPECT_TRUE(Logged(exit + "\r\n")) << DebugLog();
}

TEST_F(PfatQuery, TheRestoreRequestIsARestoreStructure) {
  Start(nullptr);
  ASSERT_TRUE(FuncTelux_49h());
  std::vector<SIM_BIOS_LOG_ENTRY> entries = Entries(0x49);
  ASSERT_EQ(entries.size(), 1u);
  // Only 14 of the request's bytes are compared. They are the four signature characters, the
  // length 16 as a little-endian 32-bit value, then 4 and 0xFE.
  EXPECT_EQ(Request(entries[0]), (std::vector<UINT8>{'$', 'R', 'D', 'I', 16, 0, 0, 0, 4, 0xFE, 0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Bios, FactoryCopy,
    ::testing::Values(
        FactoryCopyCase{"Restored", nullptr, TRUE, ""},
        FactoryCopyCase{"UnknownType", [](SIM_BIOS_PROFILE* p) { p->Companions.FactoryCopyUnknown = 1; }, FALSE,
                        "BIOS cannot recognize the new type"},
        FactoryCopyCase{"Lacking", [](SIM_BIOS_PROFILE* p) { p->Companions.Lacks |= SIM_BIOS_LACKS_FACTORY_COPY; },
                        FALSE, "BIOS return not success"}),
    [](const ::testing::TestParamInfo<FactoryCopyCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace pfattest
