// One block through SMI_WriteRom: the compare before write and what turns
// it off, the verify after write and its retries, and the status
// character each outcome leaves.
#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/engine/BlockEngine.h"
#include "tests/driver/engine/EngineFixture.h"

namespace {
using enginetest::BlockEngineTest;
using enginetest::kBlock;
using testing::HasSubstr;
using testing::Not;

// Profile edit for the BiosSwitchCompareOff case.
void CompareOffInBios(SIM_BIOS_PROFILE* Profile) { Profile->PlatformInfo.Switches = 0x40; }

struct SwitchCase {
  const char* Name;
  UINT32 DisableCompare;
  UINT32 DisableVerify;
  bool DcOption;
  bool BiosCompareOff;
  bool Changed;
  // What reached the BIOS and what the block shows.
  UINT32 Reads, Writes;
  CHAR16 Status;
};

class SmiWriteRomTest : public BlockEngineTest, public testing::WithParamInterface<SwitchCase> {};

// Changed false leaves block 20 of NewImage equal to the ROM, so only the switches decide whether
// a write happens.
TEST_P(SmiWriteRomTest, ComparesWritesAndVerifiesAsConfigured) {
  const SwitchCase& c = GetParam();
  StartPlatform(c.BiosCompareOff ? CompareOffInBios : nullptr);
  gSettings.Others.DisableCompare = c.DisableCompare;
  gSettings.Others.DisableVerify = c.DisableVerify;
  gOptions.Flags[OptionDc] = c.DcOption ? 1 : 0;
  if (c.Changed) {
    Change({20});
  }
  std::vector<UINT8> data = ImageBlock(NewImage, 20);

  ASSERT_TRUE(SMI_WriteRom(At(20), data.data(), kBlock));

  EXPECT_EQ(TakeBlockStatusChar(), c.Status);
  EXPECT_EQ(TakeBlockStatusChar(), 0);  // one-shot
  EXPECT_EQ(ReadsAt(At(20)), c.Reads);
  EXPECT_EQ(Calls(0x15), c.Writes);
  EXPECT_EQ(Programs(20), c.Writes);
  EXPECT_EQ(RomBlock(20), data);
  EXPECT_THAT(EngineLog(), Not(HasSubstr("===> SMI_WriteRom")));
}

// The compare costs one read and the verify one more. A changed block thus has 2 reads and 1
// write. DisableCompare, the dc option and the BIOS switch all skip the compare but still verify
// (1 read, 1 write, 'V'). Any case without a verify after the write shows 'W'.
INSTANTIATE_TEST_SUITE_P(
    Settings, SmiWriteRomTest,
    testing::Values(SwitchCase{"SameBlockLeftAlone", 0, 0, false, false, false, 1, 0, u'S'},
                    SwitchCase{"ChangedBlockVerified", 0, 0, false, false, true, 2, 1, u'V'},
                    SwitchCase{"DisableCompare", 1, 0, false, false, false, 1, 1, u'V'},
                    SwitchCase{"DisableCompareAndVerify", 1, 1, false, false, false, 0, 1, u'W'},
                    SwitchCase{"DcOption", 0, 0, true, false, false, 1, 1, u'V'},
                    SwitchCase{"BiosSwitchCompareOff", 0, 0, false, true, false, 1, 1, u'V'},
                    SwitchCase{"DisableVerify", 0, 1, false, false, true, 1, 1, u'W'}),
    [](const testing::TestParamInfo<SwitchCase>& Info) { return std::string(Info.param.Name); });

struct RetryCase {
  const char* Name;
  UINT32 VerifyErrorRetry;
  UINT32 VrtOption;  // 0: not given
  UINT32 Writes;
};

class VerifyRetryTest : public BlockEngineTest, public testing::WithParamInterface<RetryCase> {};

// Reads come to Writes + 1: one compare read, then one verify read per attempt. Failures are
// logged as "Verify failed (i)" counting from 0, and no line carries the attempt count itself.
TEST_P(VerifyRetryTest, BlockThatNeverVerifiesIsWrittenOncePerAttempt) {
  const RetryCase& c = GetParam();
  StartPlatform();
  gSettings.Others.VerifyErrorRetry = c.VerifyErrorRetry;
  if (c.VrtOption != 0) {
    gOptions.Flags[OptionVerifyRetry] = 1;
    gOptions.VerifyRetryCount = c.VrtOption;
  }
  ASSERT_TRUE(SimFlashAddCorruptReads(&Bios->Flash, At(30), 1000));
  Change({30});
  std::vector<UINT8> data = ImageBlock(NewImage, 30);

  EXPECT_FALSE(SMI_WriteRom(At(30), data.data(), kBlock));

  EXPECT_EQ(Calls(0x15), c.Writes);
  EXPECT_EQ(ReadsAt(At(30)), c.Writes + 1);
  std::string expected;
  for (UINT32 i = 0; i < c.Writes; i++) {
    expected += "<=== Telux_15h\r\n<=== Telux_14h\r\n<=== CompareBlock (Not match)\r\nVerify failed (" +
                std::to_string(i) + ")\r\n";
  }
  expected += "<=== SMI_WriteRom (Verify failed)\r\n";
  std::string log = EngineLog();
  EXPECT_THAT(log, HasSubstr(expected));
  EXPECT_THAT(log, Not(HasSubstr("Verify failed (" + std::to_string(c.Writes) + ")")));
}

// VerifyErrorRetry gives the attempts. The vrt option replaces it whether smaller or larger, and a
// setting of 0 still makes one attempt.
INSTANTIATE_TEST_SUITE_P(Attempts, VerifyRetryTest,
                         testing::Values(RetryCase{"Default", 3, 0, 3}, RetryCase{"VrtOne", 3, 1, 1},
                                         RetryCase{"VrtOverridesUp", 3, 5, 5}, RetryCase{"RetryZero", 0, 0, 1}),
                         [](const testing::TestParamInfo<RetryCase>& Info) { return std::string(Info.param.Name); });

TEST_F(BlockEngineTest, VerifyPassesOnALaterAttempt) {
  StartPlatform();
  // The compare read and the first verify read come back wrong.
  ASSERT_TRUE(SimFlashAddCorruptReads(&Bios->Flash, At(31), 2));
  Change({31});
  std::vector<UINT8> data = ImageBlock(NewImage, 31);

  ASSERT_TRUE(SMI_WriteRom(At(31), data.data(), kBlock));

  EXPECT_EQ(TakeBlockStatusChar(), u'V');
  EXPECT_EQ(Calls(0x15), 2u);
  EXPECT_THAT(EngineLog(), HasSubstr("Verify failed (0)\r\n"));
  EXPECT_THAT(EngineLog(), Not(HasSubstr("Verify failed (1)")));
}

// A 0x29 answer to the write ends the block as 'W' with no verify read. The ROM keeps its old
// bytes, and SMI_WriteRom still returns TRUE.
TEST_F(BlockEngineTest, SkippedWriteIsNotVerified) {
  StartPlatform();
  Fail(0x15, 0x29, 1, 1);
  Change({32});
  std::vector<UINT8> data = ImageBlock(NewImage, 32);

  ASSERT_TRUE(SMI_WriteRom(At(32), data.data(), kBlock));

  EXPECT_EQ(TakeBlockStatusChar(), u'W');
  EXPECT_EQ(ReadsAt(At(32)), 1u);  // the compare only
  EXPECT_EQ(RomBlock(32), ImageBlock(OldRom, 32));
}

struct CompareReadCase {
  const char* Name;
  UINT8 Status;
  const char* Log;
};

class CompareReadTest : public BlockEngineTest, public testing::WithParamInterface<CompareReadCase> {};

// The block already holds the data, but the compare cannot see it.
TEST_P(CompareReadTest, UnreadableBlockIsStillWritten) {
  const CompareReadCase& c = GetParam();
  StartPlatform();
  // The first 14h call is the compare read, and its failure is treated as a mismatch, so the block
  // is written. The verify read that follows succeeds.
  Fail(0x14, c.Status, 1, 1);
  std::vector<UINT8> data = ImageBlock(NewImage, 33);

  ASSERT_TRUE(SMI_WriteRom(At(33), data.data(), kBlock));

  EXPECT_EQ(TakeBlockStatusChar(), u'V');
  EXPECT_EQ(Calls(0x15), 1u);
  EXPECT_THAT(EngineLog(), HasSubstr(c.Log));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CompareReadTest,
    testing::Values(CompareReadCase{"ReadFailed", 0x24, "<=== CompareBlock (Read ROM fail)"},
                    CompareReadCase{"MeLocked", 0x2A,
                                    "Read failed because ME is locked\r\n<=== Telux_14h\r\n<=== CompareBlock (Not match)"}),
    [](const testing::TestParamInfo<CompareReadCase>& Info) { return std::string(Info.param.Name); });

// An error answer to 15h ends SMI_WriteRom after a single call, with no verify retry. The screen
// shows the error, its code and its text.
TEST_F(BlockEngineTest, BiosErrorEndsTheBlockWithoutRetry) {
  StartPlatform();
  Fail(0x15, 0x26);
  Change({35});
  std::vector<UINT8> data = ImageBlock(NewImage, 35);

  EXPECT_FALSE(SMI_WriteRom(At(35), data.data(), kBlock));

  EXPECT_EQ(Calls(0x15), 1u);
  EXPECT_THAT(Screen(), HasSubstr("Error: TELUX 15h failed."));
  EXPECT_THAT(Screen(), HasSubstr("Internal Error Code 0x26."));
  EXPECT_THAT(Screen(), HasSubstr("FBTS: Erase bios failed."));
  EXPECT_THAT(EngineLog(), HasSubstr("<=== SMI_WriteRom (TELUX 15h failed)"));
}

}  // namespace
