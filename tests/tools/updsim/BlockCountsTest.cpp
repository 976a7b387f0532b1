// The block counts of the report, read from what reached the simulated
// BIOS: the small part of eight 4 KiB and two 16 KiB blocks, calls made as
// the block engine makes them.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sim/bios/HandlersFixture.h"
#include "tools/updsim/BlockCounts.h"

namespace updsim_test {
namespace {

using namespace simbios_test;

constexpr UINT32 kBlock = 0x1000;

class BlockCountsTest : public SimBiosHandlersTest {
 protected:
  void StartWriting() { Smi(Call(0x1F, 3)); }
  // A compare or verify read of the block at Address.
  UINT8 Read(UINT32 Address, UINT32 Length = kBlock) { return Al(Smi(Call(0x14, Length, kS1, Address))); }
  UINT8 Write(UINT32 Address, UINT8 Fill, UINT32 Length = kBlock) {
    std::memset(Arena(kS1), Fill, Length);
    return Al(Smi(Call(0x15, Length, kS1, Address)));
  }
  updsim::BlockCounts Counts() { return updsim::CountBlocks(*bios_); }
};

TEST_F(BlockCountsTest, WrittenVerifiedAndUntouchedBlocks) {
  StartWriting();
  // Block 0: compared, written, read back.
  Read(kRomBase);
  ASSERT_EQ(Write(kRomBase, 0x11), 0);
  ASSERT_EQ(Read(kRomBase), 0);
  // Block 1: compared and found equal (erased already): not written.
  Read(kRomBase + kBlock);
  // Block 2: written without a verify.
  ASSERT_EQ(Write(kRomBase + 2 * kBlock, 0x22), 0);
  // Block 3: written, then a read of another range.
  ASSERT_EQ(Write(kRomBase + 3 * kBlock, 0x33), 0);
  Read(kRomBase + 4 * kBlock);
  // The first big block.
  ASSERT_EQ(Write(kBigBlock0, 0x44, 0x4000), 0);
  ASSERT_EQ(Read(kBigBlock0, 0x4000), 0);

  const updsim::BlockCounts counts = Counts();
  EXPECT_EQ(counts.Written, 4u);
  EXPECT_EQ(counts.Verified, 2u);
  EXPECT_EQ(counts.Skipped, 0u);
  // Blocks 5, 6, 7 and the second big block.
  EXPECT_EQ(counts.Reserved, 4u);
}

TEST_F(BlockCountsTest, ReadBackThatDiffersIsNoVerify) {
  StartWriting();
  ASSERT_EQ(Write(kRomBase, 0x11), 0);
  ASSERT_TRUE(SimFlashAddCorruptReads(&bios_->Flash, kRomBase, 1));
  ASSERT_EQ(Read(kRomBase), 0);
  ASSERT_EQ(Write(kRomBase, 0x11), 0);
  ASSERT_EQ(Read(kRomBase), 0);

  const updsim::BlockCounts counts = Counts();
  EXPECT_EQ(counts.Written, 2u) << "a block written again counts again";
  EXPECT_EQ(counts.Verified, 1u);
}

TEST_F(BlockCountsTest, SkippedAndFailedWritesAreNotWritten) {
  ASSERT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, 0x15, 1, SIM_BIOS_STATUS_WRITE_SKIPPED, 1));
  ASSERT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, 0x15, 2, SIM_BIOS_STATUS_WRITE_FAILED, 1));
  StartWriting();
  EXPECT_EQ(Write(kRomBase, 0x11), SIM_BIOS_STATUS_WRITE_SKIPPED);
  EXPECT_EQ(Write(kRomBase + kBlock, 0x11), SIM_BIOS_STATUS_WRITE_FAILED);

  const updsim::BlockCounts counts = Counts();
  EXPECT_EQ(counts.Skipped, 1u);
  EXPECT_EQ(counts.Written, 0u);
  EXPECT_EQ(counts.Verified, 0u);
  EXPECT_EQ(counts.Reserved, 8u);
}

TEST_F(BlockCountsTest, NothingIsReservedBeforeTheWritePhase) {
  // Reads before the start-of-write notice (a ROM map search) touch
  // nothing, and without the notice no block is reserved.
  Read(kRomBase, 0x8000);
  EXPECT_EQ(Counts().Reserved, 0u);
  StartWriting();
  EXPECT_EQ(Counts().Reserved, 10u);
  Smi(Call(0x1F, 2));
  Read(kRomBase + 0x7000, 0x2000);
  EXPECT_EQ(Counts().Reserved, 8u) << "a read across two blocks touches both";
}

}  // namespace
}  // namespace updsim_test
