// The flash model: NOR erase/program semantics, range rules, locked
// ranges, counters and the virtual clock.
#include <algorithm>
#include <vector>

#include "SimBiosFixture.h"

namespace simbios_test {
namespace {

class SimFlashTest : public SimBiosTest {
 protected:
  SIM_FLASH* Flash() { return &bios_->Flash; }
  std::vector<UINT8> Read(UINT32 address, UINT32 length) {
    std::vector<UINT8> bytes(length);
    EXPECT_EQ(SIM_FLASH_OK, SimFlashRead(Flash(), address, bytes.data(), length));
    return bytes;
  }
};

// The small profile has eight 4 KiB blocks from kRomBase, then two 16 KiB blocks at kBigBlock0 and
// kBigBlock1, ten in all, with the last one reaching 0xFFFFFFFF. For example, kRomBase + 0x1FFF
// falls in block 1, which starts at kRomBase + 0x1000.
TEST_F(SimFlashTest, BlockMapLaysRunsFromTheRomBaseUp) {
  struct Case {
    UINT32 address;
    UINT32 index, start, size;
  } cases[] = {
      {kRomBase, 0, kRomBase, 0x1000},
      {kRomBase + 0x1FFF, 1, kRomBase + 0x1000, 0x1000},
      {kRomBase + 0x7FFF, 7, kRomBase + 0x7000, 0x1000},
      {kBigBlock0, 8, kBigBlock0, 0x4000},
      {0xFFFFFFFFu, 9, kBigBlock1, 0x4000},
  };
  EXPECT_EQ(10u, Flash()->BlockCount);
  EXPECT_EQ(kRomBase, Flash()->RomBase);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    SIM_FLASH_BLOCK block;
    ASSERT_TRUE(SimFlashFindBlock(Flash(), c.address, &block));
    EXPECT_EQ(c.index, block.Index);
    EXPECT_EQ(c.start, block.Address);
    EXPECT_EQ(c.size, block.Size);
  }
  SIM_FLASH_BLOCK block;
  // An address below the ROM base lies in no block.
  EXPECT_FALSE(SimFlashFindBlock(Flash(), kRomBase - 1, &block));
}

TEST_F(SimFlashTest, EraseFillsTheBlockAndProgramStoresTheData) {
  // The ROM is zeroed so that the erase's 0xFF fill stands out and its untouched neighbours can be
  // checked.
  std::fill(rom_.begin(), rom_.end(), 0x00);
  ASSERT_EQ(SIM_FLASH_OK, SimFlashErase(Flash(), kRomBase + 0x1000));
  EXPECT_EQ(std::vector<UINT8>(0x1000, 0xFF), Read(kRomBase + 0x1000, 0x1000));
  EXPECT_EQ(0x00, *Rom(kRomBase + 0x0FFF));  // neighbours untouched
  EXPECT_EQ(0x00, *Rom(kRomBase + 0x2000));

  std::vector<UINT8> data = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(SIM_FLASH_OK, SimFlashProgram(Flash(), kRomBase + 0x1100, data.data(), UINT32(data.size())));
  EXPECT_EQ(data, Read(kRomBase + 0x1100, 4));
}

// Programming stores old & wanted and reports a mismatch when a bit would need to go from 0 to 1.
// For example, 0xF0 <- 0x0F stores 0xF0 & 0x0F = 0x00, which differs from 0x0F, while 0x0F <- 0x1F
// leaves 0x0F.
TEST_F(SimFlashTest, ProgramWithoutEraseOnlyClearsBits) {
  struct Case {
    UINT8 old, wanted, stored;
    SIM_FLASH_RESULT result;
  } cases[] = {
      {0xFF, 0x5A, 0x5A, SIM_FLASH_OK},
      {0x5A, 0x5A, 0x5A, SIM_FLASH_OK},
      {0x5A, 0x00, 0x00, SIM_FLASH_OK},
      {0xF0, 0x0F, 0x00, SIM_FLASH_MISMATCH},
      {0x0F, 0x1F, 0x0F, SIM_FLASH_MISMATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.old) << " <- " << int(c.wanted));
    *Rom(kRomBase + 0x10) = c.old;
    EXPECT_EQ(c.result, SimFlashProgram(Flash(), kRomBase + 0x10, &c.wanted, 1));
    EXPECT_EQ(c.stored, *Rom(kRomBase + 0x10));
  }
}

// Only the last of the 4 KiB bytes needs a 0-to-1 change (0x7F to 0xFF), and that one byte is
// enough for the whole program to report a mismatch; it keeps 0x7F = 0x7F & 0xFF.
TEST_F(SimFlashTest, MismatchIsReportedWhenAnyByteDiffers) {
  std::vector<UINT8> data(0x1000, 0x00);
  data.back() = 0xFF;
  *Rom(kRomBase + 0xFFF) = 0x7F;
  EXPECT_EQ(SIM_FLASH_MISMATCH, SimFlashProgram(Flash(), kRomBase, data.data(), UINT32(data.size())));
  EXPECT_EQ(0x7F, *Rom(kRomBase + 0xFFF));
}

// Every case must fail, and afterwards the ROM, the virtual clock and every block's counters must
// be unchanged. For example, kRomBase + 0xFF0 with 0x20 bytes runs past the 4 KiB boundary at +
// 0x1000, 0xFFFFFFF0 + 0x20 runs past 4 GiB, and a length of 0 is out of range.
TEST_F(SimFlashTest, OperationsOutsideTheRulesChangeNothing) {
  UINT8 data[0x20] = {};
  UINT8 buffer[0x20];
  struct Case {
    const char* what;
    SIM_FLASH_RESULT expected;
    SIM_FLASH_RESULT (*run)(SIM_FLASH*, UINT8*, UINT8*);
  } cases[] = {
      {"erase below the ROM", SIM_FLASH_OUT_OF_RANGE,
       [](SIM_FLASH* f, UINT8*, UINT8*) { return SimFlashErase(f, kRomBase - 0x1000); }},
      {"erase inside a block", SIM_FLASH_NOT_BLOCK_START,
       [](SIM_FLASH* f, UINT8*, UINT8*) { return SimFlashErase(f, kRomBase + 0x1800); }},
      {"program across 4 KiB blocks", SIM_FLASH_CROSSES_BLOCK,
       [](SIM_FLASH* f, UINT8* d, UINT8*) { return SimFlashProgram(f, kRomBase + 0xFF0, d, 0x20); }},
      {"program across runs", SIM_FLASH_CROSSES_BLOCK,
       [](SIM_FLASH* f, UINT8* d, UINT8*) { return SimFlashProgram(f, kBigBlock0 - 0x10, d, 0x20); }},
      {"program past 4 GiB", SIM_FLASH_OUT_OF_RANGE,
       [](SIM_FLASH* f, UINT8* d, UINT8*) { return SimFlashProgram(f, 0xFFFFFFF0u, d, 0x20); }},
      {"program below the ROM", SIM_FLASH_OUT_OF_RANGE,
       [](SIM_FLASH* f, UINT8* d, UINT8*) { return SimFlashProgram(f, kRomBase - 0x10, d, 0x20); }},
      {"program nothing", SIM_FLASH_OUT_OF_RANGE,
       [](SIM_FLASH* f, UINT8* d, UINT8*) { return SimFlashProgram(f, kRomBase, d, 0); }},
      {"read past 4 GiB", SIM_FLASH_OUT_OF_RANGE,
       [](SIM_FLASH* f, UINT8*, UINT8* b) { return SimFlashRead(f, 0xFFFFFFF0u, b, 0x20); }},
      {"read below the ROM", SIM_FLASH_OUT_OF_RANGE,
       [](SIM_FLASH* f, UINT8*, UINT8* b) { return SimFlashRead(f, kRomBase - 1, b, 2); }},
  };
  const std::vector<UINT8> before = rom_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, c.run(Flash(), data, buffer));
  }
  EXPECT_EQ(before, rom_);
  EXPECT_EQ(0u, SimFlashVirtualTimeNs(Flash()));
  for (UINT32 i = 0; i < Flash()->BlockCount; i++) {
    EXPECT_EQ(0u, Flash()->Blocks[i].Erases + Flash()->Blocks[i].Programs) << "block " << i;
  }
}

// Unlike erase and program, a read may cross a block boundary.
TEST_F(SimFlashTest, ReadsMaySpanBlocks) {
  *Rom(kBigBlock0 - 1) = 0x11;
  *Rom(kBigBlock0) = 0x22;
  EXPECT_EQ((std::vector<UINT8>{0x11, 0x22}), Read(kBigBlock0 - 1, 2));
}

// The 0x100 locked bytes lie inside block 9. The erase of that block is refused whole, and so is a
// program of 0x30FF, the last locked byte, which keeps its 0xFF; neither refusal counts toward the
// block.
TEST_F(SimFlashTest, LockedRangesRefuseEraseAndProgramButRead) {
  SIM_BIOS_PROFILE profile = SmallProfile();
  profile.LockedRangeCount = 1;
  profile.LockedRanges[0] = {kBigBlock1 + 0x3000, 0x100};
  Start(profile);
  *Rom(kBigBlock1 + 0x3000) = 0xA5;
  const UINT8 zero = 0;

  EXPECT_EQ(SIM_FLASH_LOCKED, SimFlashErase(Flash(), kBigBlock1));
  EXPECT_EQ(SIM_FLASH_LOCKED, SimFlashProgram(Flash(), kBigBlock1 + 0x30FF, &zero, 1));
  EXPECT_EQ(0xFF, *Rom(kBigBlock1 + 0x30FF));
  EXPECT_EQ(0xA5, Read(kBigBlock1 + 0x3000, 1)[0]);
  EXPECT_EQ(0u, Flash()->Blocks[9].Erases + Flash()->Blocks[9].Programs);

  // Bytes of the same block outside the range program normally.
  EXPECT_EQ(SIM_FLASH_OK, SimFlashProgram(Flash(), kBigBlock1 + 0x3100, &zero, 1));
  EXPECT_EQ(SIM_FLASH_OK, SimFlashErase(Flash(), kBigBlock0));
}

TEST_F(SimFlashTest, CountersAndVirtualTimeFollowTheCostModel) {
  SIM_BIOS_PROFILE profile = SmallProfile();
  // Per the totals below, an erase costs 1,000,000 ns, and each programmed byte 30 ns and each
  // read byte 7 ns.
  profile.Cost = {1000000, 30, 7};
  Start(profile);
  std::vector<UINT8> data(0x100, 0x00);
  ASSERT_EQ(SIM_FLASH_OK, SimFlashErase(Flash(), kRomBase));
  ASSERT_EQ(SIM_FLASH_OK, SimFlashErase(Flash(), kRomBase));
  ASSERT_EQ(SIM_FLASH_OK, SimFlashErase(Flash(), kBigBlock0));
  ASSERT_EQ(SIM_FLASH_OK, SimFlashProgram(Flash(), kRomBase, data.data(), 0x100));
  ASSERT_EQ(SIM_FLASH_OK, SimFlashProgram(Flash(), kRomBase + 0x100, data.data(), 0x10));
  ASSERT_EQ(SIM_FLASH_OK, SimFlashProgram(Flash(), kBigBlock0, data.data(), 0x100));
  Read(kRomBase, 0x1000);

  // The counters count calls per block, not bytes: block 0 took two erases and two programs of
  // different lengths.
  EXPECT_EQ(2u, Flash()->Blocks[0].Erases);
  EXPECT_EQ(2u, Flash()->Blocks[0].Programs);
  EXPECT_EQ(1u, Flash()->Blocks[8].Erases);
  EXPECT_EQ(1u, Flash()->Blocks[8].Programs);
  EXPECT_EQ(0u, Flash()->Blocks[1].Erases + Flash()->Blocks[1].Programs);
  EXPECT_EQ(3u * 1000000, Flash()->EraseNs);
  // The programmed bytes add up to 0x100 + 0x10 + 0x100 = 0x210; the one read of 0x1000 bytes
  // gives 4096 × 7 = 28672 ns.
  EXPECT_EQ(0x210u * 30, Flash()->ProgramNs);
  EXPECT_EQ(0x1000u * 7, Flash()->ReadNs);
  EXPECT_EQ(3u * 1000000 + 0x210u * 30 + 0x1000u * 7, SimFlashVirtualTimeNs(Flash()));

  // Resetting zeroes both the virtual clock and the per-block counters.
  SimFlashResetCounters(Flash());
  EXPECT_EQ(0u, SimFlashVirtualTimeNs(Flash()));
  EXPECT_EQ(0u, Flash()->Blocks[0].Erases);
}

}  // namespace
}  // namespace simbios_test
