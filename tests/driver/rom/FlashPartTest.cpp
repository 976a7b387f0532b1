// The 13h answer made into ROM geometry and the block table, and the
// table's small operations.
#include <cstring>
#include <vector>

#include "base/MemoryAllocation.h"
#include "driver/rom/FlashPart.h"
#include "tests/driver/init/PlatformFixture.h"

namespace {
using inittest::PlatformTest;

// The two 13h answer buffers, both zeroed. Byte 0 of Information holds the size index and bytes 68
// to 71 hold the specified size. Map holds 4-byte runs: a UINT16 block size followed by a UINT16
// repeat count.
struct Answer {
  std::vector<UINT8> Information = std::vector<UINT8>(FLASH_PART_ANSWER_SIZE, 0);
  std::vector<UINT8> Map = std::vector<UINT8>(FLASH_PART_ANSWER_SIZE, 0);
  UINT32 Entries = 0;
  // Appends one run at offset Entries * 4 and then advances Entries.
  void Entry(UINT16 Size, UINT16 Times) {
    std::memcpy(&Map[Entries * 4], &Size, 2);
    std::memcpy(&Map[Entries * 4 + 2], &Times, 2);
    Entries++;
  }
};

struct GeometryCase {
  const char* Name;
  UINT8 SizeIndex;
  UINT32 SizeSpecified;
  std::vector<std::pair<UINT16, UINT16>> Map;
  bool Ok;
  UINT32 RomSize, RomBase, BlockCount, BlockSize;
};

class FlashPartTest : public PlatformTest, public testing::WithParamInterface<GeometryCase> {};

TEST_P(FlashPartTest, BuildsGeometry) {
  const GeometryCase& c = GetParam();
  Answer answer;
  answer.Information[0] = c.SizeIndex;
  std::memcpy(&answer.Information[68], &c.SizeSpecified, 4);
  for (auto [size, times] : c.Map) {
    answer.Entry(size, times);
  }
  // A run with size FFFFh and zero repeats closes the map after the case's runs.
  answer.Entry(0xFFFF, 0);
  ASSERT_EQ(ProcessFlashPartAnswer(answer.Information.data(), answer.Map.data()), c.Ok);
  EXPECT_EQ(GetRomSize(), c.RomSize);
  EXPECT_EQ(GetRomBase(), c.RomBase);
  EXPECT_EQ(GetBlockCount(), c.BlockCount);
  EXPECT_EQ(GetBlockSize(), c.BlockSize);
}

// The block size is the run size times 0x100, and the base is 4 GiB minus the ROM size. For
// example, index 7 gives 0x800000 and base 0xFF800000. Index 9 gives a size of zero even when a
// size is specified, and only index FFh takes the specified size. 0x1000 blocks fit, and 0x1001
// are refused whether they come in one run or in two.
INSTANTIATE_TEST_SUITE_P(
    Answers, FlashPartTest,
    testing::Values(GeometryCase{"Index7", 7, 0, {{0x10, 0x800}}, true, 0x800000, 0xFF800000, 0x800, 0x1000},
                    GeometryCase{"Index8", 8, 0, {{0x100, 0x100}}, true, 0x1000000, 0xFF000000, 0x100, 0x10000},
                    GeometryCase{"Specified", 0xFF, 0x400000, {{0x100, 0x40}}, true, 0x400000, 0xFFC00000, 0x40,
                                 0x10000},
                    GeometryCase{"Index9", 9, 0x400000, {{0x100, 1}}, true, 0, 0, 1, 0x10000},
                    GeometryCase{"OneRun", 0x7, 0, {{0x100, 0x800}}, true, 0x800000, 0xFF800000, 0x800, 0x10000},
                    GeometryCase{"FirstSizeZero", 7, 0, {{0, 0x10}}, true, 0x800000, 0xFF800000, 0, 0},
                    GeometryCase{"FullTable", 8, 0, {{0x10, 0x800}, {0x10, 0x800}}, true, 0x1000000, 0xFF000000,
                                 0x1000, 0x1000},
                    // Refused answers leave the stored geometry as it was (empty).
                    GeometryCase{"EntryOverTable", 8, 0, {{0x10, 0x1001}}, false, 0, 0, 0, 0},
                    GeometryCase{"SumOverTable", 8, 0, {{0x10, 0x800}, {0x10, 0x801}}, false, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.Name); });

class BlockTableTest : public PlatformTest {
 protected:
  // 4 blocks of 4 KiB then 2 of 64 KiB, from 4 GiB - 144 KiB.
  void SetUp() override {
    PlatformTest::SetUp();
    Answer answer;
    // Size index FFh, so the ROM size comes from bytes 68 to 71. Here that is 0x24000, which puts
    // the base at 0x100000000 - 0x24000 = 0xFFFDC000.
    answer.Information[0] = 0xFF;
    UINT32 size = 0x24000;
    std::memcpy(&answer.Information[68], &size, 4);
    answer.Entry(0x10, 4);
    answer.Entry(0x100, 2);
    ASSERT_TRUE(ProcessFlashPartAnswer(answer.Information.data(), answer.Map.data()));
  }
  static constexpr UINT32 kBase = 0xFFFDC000u;
};

TEST_F(BlockTableTest, LaysBlocksFromTheBaseUp) {
  EXPECT_EQ(UINT32(gFlashPart.BlockTable[0].Address), kBase);
  EXPECT_EQ(UINT32(gFlashPart.BlockTable[3].Address), kBase + 0x3000);
  EXPECT_EQ(UINT32(gFlashPart.BlockTable[4].Address), kBase + 0x4000);
  EXPECT_EQ(UINT32(gFlashPart.BlockTable[4].Size), 0x10000u);
  EXPECT_EQ(UINT32(gFlashPart.BlockTable[5].Address), kBase + 0x14000);
  // The slot after the sixth and last block is left with size 0.
  EXPECT_EQ(UINT32(gFlashPart.BlockTable[6].Size), 0u);
}

TEST_F(BlockTableTest, MarksBlocksStartingInTheRange) {
  // Marks only the blocks that start inside the range. Block 1 at +0x1000 is skipped although the
  // range begins within it, and blocks 2, 3 and 4 at +0x2000, +0x3000 and +0x4000 are marked.
  MarkBlocks(kBase + 0x1800, kBase + 0x4000 + 0xFFFF, 1);
  std::vector<UINT8> statuses;
  for (int i = 0; i < 6; i++) {
    statuses.push_back(gFlashPart.BlockTable[i].Status);
  }
  EXPECT_EQ(statuses, (std::vector<UINT8>{0, 0, 1, 1, 1, 0}));
  // The status lookup finds the block that contains the address, not only the block's start.
  EXPECT_EQ(GetBlockStatus(kBase + 0x13FFF), 1);  // a block's last byte
  EXPECT_EQ(GetBlockStatus(kBase + 0x0FFF), 0);
  // Addresses above or below the table read as status 0.
  EXPECT_EQ(GetBlockStatus(0xFFFFFFFF), 0);
  EXPECT_EQ(GetBlockStatus(kBase - 1), 0);
}

TEST_F(BlockTableTest, CopiesTheWholeTable) {
  // A one-address range at kBase still marks block 0, because block 0 starts there.
  MarkBlocks(kBase, kBase, 7);
  BLOCK_TABLE_ENTRY* copy = CopyBlockTable();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, gFlashPart.BlockTable, BLOCK_TABLE_SIZE), 0);
  EXPECT_EQ(copy[0].Status, 7);
  FreePool(copy);
}

// Through the BIOS: the 13h call, its debug table and the refusal of a map
// over 4096 blocks.
class FlashPartQueryTest : public PlatformTest {};

// The log shows 255 blocks of 64 KiB (size 100, times ff), which bring block 255 to 0xFFFF0000,
// where 4 KiB blocks begin. The total is 271 = 0x10f blocks.
TEST_F(FlashPartQueryTest, AsksTheBiosAndLogsTheTable) {
  UseProfile("legacy-16m");
  Ready();
  ASSERT_TRUE(FuncTelux_13h());
  EXPECT_EQ(GetRomSize(), 0x1000000u);
  EXPECT_EQ(GetBlockCount(), 271u);
  EXPECT_EQ(UINT32(gFlashPart.BlockTable[255].Address), 0xFFFF0000u);
  EXPECT_EQ(UINT32(gFlashPart.BlockTable[255].Size), 0x1000u);
  std::string log = DebugLog();
  EXPECT_NE(log.find("     Size Index | 0x8\r\n"), std::string::npos);
  EXPECT_NE(log.find("     Block size | 100\r\n    Block times | ff\r\n"), std::string::npos);
  EXPECT_NE(log.find("    Block Count | 0x10f\r\n"), std::string::npos);
}

TEST_F(FlashPartQueryTest, RefusesAnOversizedBlockCount) {
  // Answering 255 map runs pushes the block count over 0x1000, so the answer is refused and the
  // count stays at 0.
  UseProfile("legacy-8m", [](SIM_BIOS_PROFILE* p) { p->FlashPart.AnswerCount = 255; });
  Ready();
  EXPECT_FALSE(FuncTelux_13h());
  EXPECT_NE(DebugLog().find("(Block count > 0x1000)"), std::string::npos);
  EXPECT_EQ(GetBlockCount(), 0u);
}

}  // namespace
