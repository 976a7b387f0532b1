// The per-block wrappers against the simulated flash part: reads with the
// ME region locked, writes the BIOS skips or refuses, missing buffers.
#include <cstring>

#include "driver/smi/ReadWriteRom.h"
#include "tests/driver/engine/EngineFixture.h"

namespace {
using enginetest::BlockEngineTest;
using enginetest::kBase;
using enginetest::kBlock;
using testing::HasSubstr;
using testing::Not;

// The ME region at blocks 8-11 of the descriptor map, locked on the part.
void LockMe(SIM_BIOS_PROFILE* Profile) {
  // The descriptor entry is an offset from the ROM base, while the locked range is an address.
  // Both cover blocks 8-11.
  Profile->CurrentRegions.Count = 1;
  Profile->CurrentRegions.Entries[0] = {0x02, {}, 8 * kBlock, 4 * kBlock, 0};
  Profile->LockedRangeCount = 1;
  Profile->LockedRanges[0] = {kBase + 8 * kBlock, 4 * kBlock};
}

// A locked range that is not the ME region reads normally.
void LockOther(SIM_BIOS_PROFILE* Profile) {
  // The same locked range, with the profile's region list left as it is.
  Profile->LockedRangeCount = 1;
  Profile->LockedRanges[0] = {kBase + 8 * kBlock, 4 * kBlock};
}

struct ReadCase {
  const char* Name;
  // Edit shapes the profile before the platform starts. MeLocked is the flag that both SMI_ReadRom
  // and WasMeReadLocked must report.
  void (*Edit)(SIM_BIOS_PROFILE*);
  bool Fault2Ah;
  UINT8 MeLocked;
  // Bytes of the read [block 6, block 10) that come back as zeros.
  UINT32 ZeroFrom, ZeroTo;
};

class SmiReadRomTest : public BlockEngineTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(SmiReadRomTest, HandsBackWhatTheBiosFilled) {
  const ReadCase& c = GetParam();
  StartPlatform(c.Edit);
  if (c.Fault2Ah) {
    // The read's 14h call is answered with 2Ah.
    Fail(0x14, 0x2A, 1, 1);
  }
  // The buffer is filled with 0xEE, so any byte the read leaves untouched fails the comparison.
  std::vector<UINT8> read(4 * kBlock, 0xEE);
  UINT8 meLocked = 0xEE;

  ASSERT_TRUE(SMI_ReadRom(At(6), 4 * kBlock, read.data(), &meLocked));

  EXPECT_EQ(meLocked, c.MeLocked);
  EXPECT_EQ(WasMeReadLocked(), c.MeLocked);
  EXPECT_EQ(Calls(0x14), 1u);  // 2Ah ends the attempts at once
  for (UINT32 i = 0; i < read.size(); i++) {
    UINT8 expected = i >= c.ZeroFrom && i < c.ZeroTo ? 0 : OldRom[6 * kBlock + i];
    ASSERT_EQ(read[i], expected) << i;
  }
  if (c.MeLocked != 0) {
    EXPECT_THAT(EngineLog(), HasSubstr("Read failed because ME is locked\r\n"));
  }
  EXPECT_EQ(Screen(), "");
}

// Reading blocks 6-9 with ME at 8-11 zeroes the last two blocks, bytes 2*kBlock to 4*kBlock. A 2Ah
// answer zeroes the whole read. A locked range outside the ME region reads normally.
INSTANTIATE_TEST_SUITE_P(
    Platforms, SmiReadRomTest,
    testing::Values(ReadCase{"Unlocked", nullptr, false, 0, 0, 0},
                    ReadCase{"MeLockedByProfile", LockMe, false, 1, 2 * kBlock, 4 * kBlock},
                    ReadCase{"OtherLockedRange", LockOther, false, 0, 0, 0},
                    ReadCase{"MeLockedByFault", nullptr, true, 1, 0, 4 * kBlock}),
    [](const testing::TestParamInfo<ReadCase>& Info) { return std::string(Info.param.Name); });

TEST_F(BlockEngineTest, MeLockedReadStaysKnownAfterLaterReads) {
  StartPlatform(LockMe);
  // This first read covers ME block 8 and passes null for both the buffer and the flag.
  ASSERT_TRUE(SMI_ReadRom(At(8), kBlock, nullptr, nullptr));
  UINT8 meLocked = 0xEE;

  ASSERT_TRUE(SMI_ReadRom(At(0), kBlock, nullptr, &meLocked));

  // The read of block 0 reports 0 for itself, while WasMeReadLocked keeps the 1 set by the earlier
  // read.
  EXPECT_EQ(meLocked, 0);
  EXPECT_EQ(WasMeReadLocked(), 1);
}

TEST_F(BlockEngineTest, FailedReadShowsTheErrorAndHandsBackNothing) {
  StartPlatform();
  std::vector<UINT8> read(kBlock, 0xEE);

  // One byte past the end of the ROM.
  EXPECT_FALSE(SMI_ReadRom(At(127) + 1, kBlock, read.data(), nullptr));

  // The buffer is left as it was, and the error appears on screen as well as in the log.
  EXPECT_EQ(read, std::vector<UINT8>(kBlock, 0xEE));
  EXPECT_THAT(Screen(), HasSubstr("Error: TELUX 14h failed.\nInternal Error Code 0x24.\nFBTS: Read bios failed.\n"));
  EXPECT_THAT(EngineLog(), HasSubstr("<=== Telux_14h (BIOS return not success)\r\n<=== SMI_ReadRom (TELUX 14h failed)"));
}

struct WriteCase {
  const char* Name;
  UINT8 Fault;  // 0: none
  // Lock uses LockOther, whose range covers block 9.
  bool Lock;
  bool Result;
  UINT8 Skipped;
  bool Written;
  const char* Log;
};

class Telux15hTest : public BlockEngineTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(Telux15hTest, WritesSkipsOrRefusesOneBlock) {
  const WriteCase& c = GetParam();
  StartPlatform(c.Lock ? LockOther : nullptr);
  if (c.Fault != 0) {
    Fail(0x15, c.Fault, 1, 1);
  }
  // Block 9 of the new image is made to differ, so a write shows in the ROM and in the erase
  // count.
  Change({9});
  std::vector<UINT8> data = ImageBlock(NewImage, 9);
  TELUX_15H_REQUEST request = {At(9), kBlock, data.data()};
  TELUX_15H_RESULT result = {0xEE, 0xEE};

  EXPECT_EQ(Telux_15h(&request, &result), c.Result);

  EXPECT_EQ(result.Skipped, c.Skipped);
  EXPECT_EQ(Calls(0x15), 1u);
  EXPECT_EQ(RomBlock(9), ImageBlock(c.Written ? NewImage : OldRom, 9));
  EXPECT_EQ(Erases(9), c.Written ? 1u : 0u);
  EXPECT_THAT(EngineLog(), HasSubstr(c.Log));
  EXPECT_THAT(EngineLog(), Not(HasSubstr("Call TELUX success")));
}

// A 29h answer counts as success with Skipped set and the block untouched. A block inside the
// locked range is refused, neither erased nor written.
INSTANTIATE_TEST_SUITE_P(
    Answers, Telux15hTest,
    testing::Values(WriteCase{"Written", 0, false, true, 0, true, "<=== Telux_15h\r\n"},
                    WriteCase{"SkippedByBios", 0x29, false, true, 1, false,
                              "Skip this write block\r\n<=== Telux_15h\r\n"},
                    WriteCase{"LockedBlockRefused", 0, true, false, 0, false,
                              "<=== Telux_15h (BIOS return not success)"}),
    [](const testing::TestParamInfo<WriteCase>& Info) { return std::string(Info.param.Name); });

struct RangeCase {
  const char* Name;
  UINT32 Offset;  // from the ROM base
  UINT32 Length;
  bool Written;
};

class WriteRangeTest : public BlockEngineTest, public testing::WithParamInterface<RangeCase> {};

// The BIOS erases every block the range touches and keeps the bytes of
// those blocks that lie outside it.
TEST_P(WriteRangeTest, RewritesTheBlocksItTouches) {
  const RangeCase& c = GetParam();
  StartPlatform();
  std::vector<UINT8> data(c.Length, 0xA5);
  TELUX_15H_REQUEST request = {kBase + c.Offset, c.Length, data.data()};
  TELUX_15H_RESULT result = {};

  EXPECT_EQ(Telux_15h(&request, &result), c.Written);

  std::vector<UINT8> expected = OldRom;
  if (c.Written) {
    std::fill(expected.begin() + c.Offset, expected.begin() + c.Offset + c.Length, 0xA5);
  }
  EXPECT_EQ(Rom, expected);
  for (UINT32 i = 0; i < enginetest::kBlocks; i++) {
    // Block i is touched when [i*kBlock, (i+1)*kBlock) overlaps [Offset, Offset+Length). For
    // AcrossTwoBlocks the range is 5*kBlock-0x40 to 5*kBlock+0x40, so blocks 4 and 5.
    bool touched = c.Written && i * kBlock < c.Offset + c.Length && c.Offset < (i + 1) * kBlock;
    ASSERT_EQ(Erases(i), touched ? 1u : 0u) << i;
  }
}

// A range running 0x40 past the ROM end is refused whole: the ROM is unchanged and no block is
// erased.
INSTANTIATE_TEST_SUITE_P(
    Ranges, WriteRangeTest,
    testing::Values(RangeCase{"WholeBlock", 4 * kBlock, kBlock, true},
                    RangeCase{"InsideOneBlock", 4 * kBlock + 0x80, 0x100, true},
                    RangeCase{"AcrossTwoBlocks", 5 * kBlock - 0x40, 0x80, true},
                    RangeCase{"PastTheRomEnd", enginetest::kRomSize - 0x40, 0x80, false}),
    [](const testing::TestParamInfo<RangeCase>& Info) { return std::string(Info.param.Name); });

TEST_F(BlockEngineTest, WrappersRefuseMissingBuffersAndSendNothing) {
  StartPlatform();
  UINT8 block[16] = {};
  TELUX_14H_REQUEST read = {At(0), sizeof(block)};
  // Each call below is given a null buffer: the read result's data, the whole read request, the
  // write data, and the 1Bh call's second argument.
  TELUX_14H_RESULT readResult = {0, 0, nullptr};
  TELUX_15H_REQUEST write = {At(0), sizeof(block), nullptr};
  TELUX_15H_RESULT writeResult = {};
  TELUX_1BH_CHUNK chunk = {At(0), nullptr};

  EXPECT_FALSE(Telux_14h(&read, &readResult));
  EXPECT_FALSE(Telux_14h(nullptr, &readResult));
  EXPECT_FALSE(Telux_15h(&write, &writeResult));
  EXPECT_FALSE(Telux_1Bh(&chunk, nullptr));

  // No call reaches the simulated BIOS log, and none of the three wrappers logs an entry line.
  EXPECT_EQ(Bios->Log.Count, 0u);
  const std::string log = EngineLog();
  for (const char* name : {"Telux_14h", "Telux_15h", "Telux_1Bh"}) {
    EXPECT_THAT(log, HasSubstr(std::string("<=== ") + name + " (Input buffer is NULL)"));
    EXPECT_THAT(log, Not(HasSubstr(std::string("===> ") + name)));
  }
}

}  // namespace
