// The walk over the block table: what is read and written per block, the
// block-status map, the progress bar, the BVDT blocks written last, and
// where a failing block leaves the flash part.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/core/Progress.h"
#include "driver/engine/BlockEngine.h"
#include "driver/rom/FlashPart.h"
#include "driver/smi/Transport.h"
#include "tests/driver/engine/EngineFixture.h"

namespace {
using enginetest::BlockEngineTest;
using enginetest::kBase;
using enginetest::kBlock;
using enginetest::kBlocks;
using enginetest::kRomSize;
using testing::HasSubstr;
using testing::Not;

// Half-open run of block numbers: Range(8, 11) is {8, 9, 10}.
std::vector<UINT32> Range(UINT32 First, UINT32 End) {
  std::vector<UINT32> blocks;
  for (UINT32 i = First; i < End; i++) {
    blocks.push_back(i);
  }
  return blocks;
}

// Walk hands the whole NewImage to the engine, with an optional BVDT range to hold back.
// ProgressRow reads the screen row of the progress bar.
class BlockWalkTest : public BlockEngineTest {
 protected:
  BOOLEAN Walk(const BVDT_BLOCK_RANGE* Bvdt = nullptr) {
    return WriteImageBlocksHoldingBack(NewImage.data(), UINT32(NewImage.size()), Bvdt);
  }
  std::string ProgressRow() { return Env.Screen().RowText(PROGRESS_ROW); }
};

// An unchanged block is read once by 14h for the compare and shows 'S'. A changed block is
// compare-read, erased, programmed once and read again to verify, so it has two reads and shows
// 'V'. Changed blocks are written in table order.
TEST_F(BlockWalkTest, UnchangedBlocksAreReadOnceAndChangedOnesWrittenAndReadBack) {
  StartPlatform();
  const std::vector<UINT32> changed = {0, 3, 64, 127};
  Change(changed);

  ASSERT_TRUE(Walk());

  EXPECT_EQ(Rom, NewImage);
  std::string map(kBlocks, 'S');
  for (UINT32 i = 0; i < kBlocks; i++) {
    bool written = std::count(changed.begin(), changed.end(), i) != 0;
    ASSERT_EQ(ReadsAt(At(i)), written ? 2u : 1u) << i;
    ASSERT_EQ(Programs(i), written ? 1u : 0u) << i;
    ASSERT_EQ(Erases(i), written ? 1u : 0u) << i;
    map[i] = written ? 'V' : 'S';
  }
  EXPECT_EQ(WriteOrder(), changed);
  EXPECT_EQ(StatusMap(), map);
  EXPECT_THAT(ProgressRow(), testing::EndsWith("100%"));
  EXPECT_EQ(HookPoints(), std::vector<UINT32>{AP_HOOK_START_WRITE_ROM});
  std::string log = EngineLog();
  EXPECT_THAT(log, HasSubstr("===> WriteImageBlocks\r\n===== Rom Block Protect Table =====\r\n"));
  EXPECT_THAT(log, HasSubstr("<=== WriteImageBlocks\r\n"));
  // Per-block routines trace only their exits.
  for (const char* name : {"Telux_14h", "Telux_15h", "SMI_ReadRom", "SMI_WriteRom", "CompareBlock"}) {
    EXPECT_THAT(log, Not(HasSubstr(std::string("===> ") + name)));
  }
}

TEST_F(BlockWalkTest, ReservedBlocksAreNeitherReadNorWritten) {
  StartPlatform();
  Change(Range(8, 22));
  MarkBlocks(At(10), At(19), BLOCK_STATUS_RESERVED);

  ASSERT_TRUE(Walk());

  std::string map(kBlocks, 'S');
  // Fourteen characters laid from block 8 to 21: blocks 8, 9, 20 and 21 are written, and reserved
  // blocks 10-19 show '.'.
  map.replace(8, 14, "VV..........VV");
  for (UINT32 i = 10; i < 20; i++) {
    EXPECT_EQ(ReadsAt(At(i)), 0u) << i;
    EXPECT_EQ(RomBlock(i), ImageBlock(OldRom, i)) << i;
  }
  EXPECT_EQ(WriteOrder(), (std::vector<UINT32>{8, 9, 20, 21}));
  EXPECT_EQ(StatusMap(), map);
}

// With every block reserved, neither 14h nor 15h is ever called, yet the progress bar still
// reaches 100%.
TEST_F(BlockWalkTest, AllReservedTableWritesNothingAndReachesTheEnd) {
  StartPlatform();
  ChangeAll();
  MarkBlocks(At(0), At(kBlocks - 1), BLOCK_STATUS_RESERVED);

  ASSERT_TRUE(Walk());

  EXPECT_EQ(Calls(0x14), 0u);
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_EQ(Rom, OldRom);
  EXPECT_EQ(StatusMap(), std::string(kBlocks, '.'));
  EXPECT_THAT(ProgressRow(), testing::EndsWith("100%"));
}

struct BvdtCase {
  const char* Name;
  UINT32 Start;  // ROM offset
  UINT32 Size;
  std::vector<UINT32> HeldBack;
};

class BvdtLastTest : public BlockWalkTest, public testing::WithParamInterface<BvdtCase> {};

// Changed blocks outside the range are written first in table order, then the held-back blocks.
// The held-back blocks show 'X' and each gets its own "Write BVDT block" log line.
TEST_P(BvdtLastTest, BlocksHoldingTheBvdtAreWrittenAfterAllOthers) {
  const BvdtCase& c = GetParam();
  StartPlatform();
  // Blocks on either side of every range and the held-back ones differ.
  const std::vector<UINT32> around = {0, 1, 2, 59, 61, 69, 72, 90, 127};
  Change(around);
  Change(c.HeldBack);
  BVDT_BLOCK_RANGE bvdt = {TRUE, kBase + c.Start, c.Size};

  ASSERT_TRUE(Walk(&bvdt));

  EXPECT_EQ(Rom, NewImage);
  std::vector<UINT32> order;
  std::string map(kBlocks, 'S');
  for (UINT32 i = 0; i < kBlocks; i++) {
    if (std::count(c.HeldBack.begin(), c.HeldBack.end(), i) != 0) {
      map[i] = 'X';
    } else if (std::count(around.begin(), around.end(), i) != 0) {
      order.push_back(i);
      map[i] = 'V';
    }
  }
  order.insert(order.end(), c.HeldBack.begin(), c.HeldBack.end());
  EXPECT_EQ(WriteOrder(), order);
  EXPECT_EQ(StatusMap(), map);
  std::string log = EngineLog();
  for (UINT32 block : c.HeldBack) {
    char line[64];
    std::snprintf(line, sizeof(line), "Write BVDT block 0x%08x size 0x%x\r\n", At(block), kBlock);
    EXPECT_THAT(log, HasSubstr(line));
    EXPECT_EQ(Programs(block), 1u);
  }
}

// A range starting 0x200 into block 70 and one block long covers the end of 70 and the start of
// 71, so both are held back. Range 0 to 2 * kBlock holds back blocks 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Ranges, BvdtLastTest,
    testing::Values(BvdtCase{"OneBlockInTheMiddle", 60 * kBlock, kBlock, {60}},
                    BvdtCase{"RangeStraddlingTwoBlocks", 70 * kBlock + 0x200, kBlock, {70, 71}},
                    // Neither the block's first nor its last byte lies in the range.
                    BvdtCase{"RangeInsideOneBlock", 90 * kBlock + 0x100, 0x100, {}},
                    BvdtCase{"FirstBlock", 0, 2 * kBlock, {0, 1}}),
    [](const testing::TestParamInfo<BvdtCase>& Info) { return std::string(Info.param.Name); });

// Found is FALSE, so the range is ignored even though it names changed blocks 5 and 6.
TEST_F(BlockWalkTest, NoBvdtFoundWritesInTableOrder) {
  StartPlatform();
  Change({5, 6});
  BVDT_BLOCK_RANGE none = {FALSE, At(5), kBlock};

  ASSERT_TRUE(Walk(&none));

  EXPECT_EQ(WriteOrder(), (std::vector<UINT32>{5, 6}));
  EXPECT_THAT(EngineLog(), Not(HasSubstr("Write BVDT block")));
}

// Two "OEM Data" regions of the whole ROM map; only the second, blocks
// 60-61, holds "$BVDT" on the flash part.
void OemDataRegions(SIM_BIOS_PROFILE* Profile) {
  Profile->WholeMap.Count = 2;
  Profile->WholeMap.Entries[0] = {0x0A, {}, kBase + 40 * kBlock, kBlock, 0};
  Profile->WholeMap.Entries[1] = {0x0A, {}, kBase + 60 * kBlock, 2 * kBlock, 0};
}

// The marker is planted in block 61, and OldRom and NewImage are rebased on that ROM so both carry
// it. WriteImageBlocks finds the region itself. The logged address is 0xfffe0000 + 60 * 0x400 =
// 0xfffef000, size 0x800 for two blocks, so 60 and 61 follow 59 and 62.
TEST_F(BlockWalkTest, BvdtRegionOnTheFlashPartIsWrittenLast) {
  StartPlatform(OemDataRegions);
  std::memcpy(&Rom[61 * kBlock + 0x20], "$BVDT", 5);
  OldRom = Rom;
  NewImage = Rom;
  Change({59, 60, 61, 62});

  ASSERT_TRUE(WriteImageBlocks(NewImage.data(), UINT32(NewImage.size())));

  EXPECT_EQ(WriteOrder(), (std::vector<UINT32>{59, 62, 60, 61}));
  EXPECT_EQ(Rom, NewImage);
  EXPECT_THAT(EngineLog(), HasSubstr("BVDT found in block Address= 0xfffef000 Size= 0x800\r\n"));
  std::string map(kBlocks, 'S');
  map.replace(59, 4, "VXXV");
  EXPECT_EQ(StatusMap(), map);
}

struct StopCase {
  const char* Name;
  bool LockBlock;  // else a fault at the write
  UINT8 Status;
  const char* Text;
};

class WriteErrorTest : public BlockWalkTest, public testing::WithParamInterface<StopCase> {};

// Block 10 fails either by a one-byte locked range inside it or by 15h failing on its eleventh
// call. Blocks 0-9 are written and verified with two reads each. Block 10 is only compare-read,
// and later blocks are never touched, so they keep OldRom.
TEST_P(WriteErrorTest, StopsAtTheFailingBlock) {
  const StopCase& c = GetParam();
  constexpr UINT32 kFailing = 10;
  if (c.LockBlock) {
    StartPlatform([](SIM_BIOS_PROFILE* Profile) {
      Profile->LockedRangeCount = 1;
      Profile->LockedRanges[0] = {kBase + kFailing * kBlock + 0x10, 1};
    });
  } else {
    StartPlatform();
    Fail(0x15, c.Status, kFailing + 1, 1);
  }
  ChangeAll();

  EXPECT_FALSE(Walk());

  EXPECT_EQ(WriteOrder(), Range(0, kFailing + 1));
  for (UINT32 i = 0; i < kBlocks; i++) {
    ASSERT_EQ(RomBlock(i), ImageBlock(i < kFailing ? NewImage : OldRom, i)) << i;
    ASSERT_EQ(ReadsAt(At(i)), i < kFailing ? 2u : (i == kFailing ? 1u : 0u)) << i;
  }
  EXPECT_THAT(Screen(), HasSubstr("Error: TELUX 15h failed."));
  EXPECT_THAT(Screen(), HasSubstr(c.Text));
  EXPECT_THAT(EngineLog(), HasSubstr("<=== SMI_WriteRom (TELUX 15h failed)\r\n<=== WriteImageBlocks (Write ROM failed)"));
}

INSTANTIATE_TEST_SUITE_P(Causes, WriteErrorTest,
                         testing::Values(StopCase{"LockedBlock", true, 0x25, "FBTS: Write bios failed."},
                                         StopCase{"FaultAtEleventhWrite", false, 0x26, "FBTS: Erase bios failed."}),
                         [](const testing::TestParamInfo<StopCase>& Info) { return std::string(Info.param.Name); });

// Block 7 reads back corrupt every time, so it is written three times in all before the walk gives
// up. Block 8 is never written.
TEST_F(BlockWalkTest, BlockThatNeverVerifiesEndsTheWalk) {
  StartPlatform();
  ChangeAll();
  ASSERT_TRUE(SimFlashAddCorruptReads(&Bios->Flash, At(7), 1000));

  EXPECT_FALSE(Walk());

  std::vector<UINT32> order = Range(0, 8);
  order.insert(order.end(), {7, 7});
  EXPECT_EQ(WriteOrder(), order);
  EXPECT_EQ(RomBlock(8), ImageBlock(OldRom, 8));
  EXPECT_THAT(EngineLog(), HasSubstr("<=== SMI_WriteRom (Verify failed)\r\n<=== WriteImageBlocks (Write ROM failed)"));
}

// The second 15h call, for block 4, answers 0x29. The block keeps its old bytes but shows 'W', and
// the walk still succeeds.
TEST_F(BlockWalkTest, SkippedBlockCountsAsWritten) {
  StartPlatform();
  Change({3, 4, 5});
  Fail(0x15, 0x29, 2, 1);

  ASSERT_TRUE(Walk());

  std::string map(kBlocks, 'S');
  map.replace(3, 3, "VWV");
  EXPECT_EQ(StatusMap(), map);
  EXPECT_EQ(RomBlock(4), ImageBlock(OldRom, 4));
}

// The image is one byte shorter than the table covers, so the walk stops before any BIOS call and
// the call log stays empty.
TEST_F(BlockWalkTest, TableLargerThanTheImageIsRefusedBeforeAnyWrite) {
  StartPlatform();
  ChangeAll();

  EXPECT_FALSE(WriteImageBlocksHoldingBack(NewImage.data(), kRomSize - 1, nullptr));

  EXPECT_EQ(Bios->Log.Count, 0u);
  EXPECT_EQ(Rom, OldRom);
  EXPECT_THAT(EngineLog(), HasSubstr("<=== WriteImageBlocks (Block table exceeds image)"));
}

}  // namespace
