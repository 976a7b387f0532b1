// What each erase block went through, told from the calls that reached the
// simulated BIOS: the small part of eight 4 KiB and two 16 KiB blocks, its
// maps naming a private, a protected and an NV storage block and three
// descriptor regions, and calls made as the block engine makes them.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sim/bios/HandlersFixture.h"
#include "tools/updsim/BlockStates.h"

namespace updsim_test {
namespace {

using namespace simbios_test;
using updsim::BlockState;

constexpr UINT32 kBlock = 0x1000;
constexpr UINT32 Small(int Index) { return kRomBase + UINT32(Index) * kBlock; }

SIM_BIOS_PROFILE MappedProfile() {
  SIM_BIOS_PROFILE profile = SmallProfile();
  profile.PrivateMap.Count = 1;
  profile.PrivateMap.Entries[0] = {0, {}, Small(5), kBlock, 0};
  profile.ProtectedMap.Count = 1;
  profile.ProtectedMap.Entries[0] = {0x08, {}, Small(6), kBlock, 0};
  profile.WholeMap.Count = 2;
  profile.WholeMap.Entries[0] = {0x03, {}, Small(0), 5 * kBlock, 0};
  profile.WholeMap.Entries[1] = {0x06, {}, Small(7), kBlock, 1};
  // BIOS over the small blocks, ME and GbE a big block each (offsets).
  profile.CurrentRegions.Count = 3;
  profile.CurrentRegions.Entries[0] = {0x01, {}, 0x0, 0x8000, 3};
  profile.CurrentRegions.Entries[1] = {0x02, {}, 0x8000, 0x4000, 0};
  profile.CurrentRegions.Entries[2] = {0x03, {}, 0xC000, 0x4000, 3};
  return profile;
}

class BlockStatesTest : public SimBiosHandlersTest {
 protected:
  void SetUp() override {
    SimBiosHandlersTest::SetUp();
    Restart(MappedProfile());
    before_ = rom_;
  }
  void StartWriting() { Smi(Call(0x1F, 3)); }
  UINT8 Read(UINT32 Address, UINT32 Length = kBlock) { return Al(Smi(Call(0x14, Length, kS1, Address))); }
  UINT8 Write(UINT32 Address, UINT8 Fill, UINT32 Length = kBlock) {
    std::memset(Arena(kS1), Fill, Length);
    return Al(Smi(Call(0x15, Length, kS1, Address)));
  }
  // Compare, write, read back: one block as the engine updates it.
  void Update(UINT32 Address, UINT8 Fill, UINT32 Length = kBlock) {
    Read(Address, Length);
    ASSERT_EQ(Write(Address, Fill, Length), 0);
    ASSERT_EQ(Read(Address, Length), 0);
  }
  void ReportAfterFlashing(UINT8 Status) { Smi(Call(0x1A, UINT32(Status) << 8 | 2)); }

  std::vector<BlockState> States(const std::optional<updsim::RomRange>& Torn = std::nullopt) {
    std::vector<BlockState> states;
    for (const updsim::BlockInfo& block : updsim::ClassifyBlocks(*bios_, before_, rom_, Torn)) {
      states.push_back(block.State);
    }
    return states;
  }

  std::vector<UINT8> before_;
};

TEST_F(BlockStatesTest, CompletedWalkTellsWrittenEqualAndEachKeepingRule) {
  StartWriting();
  Update(Small(0), 0x11);
  Read(Small(1));
  ASSERT_EQ(Write(Small(2), 0x22), 0);  // no read-back: verify turned off
  ASSERT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, 0x15, 3, SIM_BIOS_STATUS_WRITE_SKIPPED, 1));
  EXPECT_EQ(Write(Small(3), 0x33), SIM_BIOS_STATUS_WRITE_SKIPPED);
  // Block 4: the read-back differs once, the second write verifies.
  Read(Small(4));
  ASSERT_EQ(Write(Small(4), 0x44), 0);
  ASSERT_TRUE(SimFlashAddCorruptReads(&bios_->Flash, Small(4), 1));
  ASSERT_EQ(Read(Small(4)), 0);
  Update(Small(4), 0x44);
  // Blocks 5 to 7 and the ME are left alone; the GbE block is compared.
  Read(kBigBlock1, 0x4000);
  ReportAfterFlashing(1);

  EXPECT_EQ(States(), (std::vector<BlockState>{BlockState::Verified, BlockState::Equal, BlockState::Written,
                                               BlockState::SkippedByBios, BlockState::Verified,
                                               BlockState::KeptPrivate, BlockState::KeptProtected,
                                               BlockState::KeptNvStorage, BlockState::KeptUnselected,
                                               BlockState::Equal}));
  const std::vector<updsim::BlockInfo> blocks = updsim::ClassifyBlocks(*bios_, before_, rom_);
  EXPECT_EQ(blocks[6].Keeper, "FTW State");
  EXPECT_EQ(blocks[7].Keeper, "NV Storage");
  EXPECT_EQ(blocks[8].Keeper, "ME");
  EXPECT_EQ(blocks[8].Address, kBigBlock0);
  EXPECT_EQ(blocks[8].Size, 0x4000u);
}

// A walk that stops at a block whose read-back keeps differing: the blocks
// after it were not reached, unless a map keeps them anyway; regions past
// the stop cannot be told unselected.
TEST_F(BlockStatesTest, FailedVerifyStopsTheWalk) {
  StartWriting();
  Update(Small(0), 0x11);
  Read(Small(1));
  ASSERT_TRUE(SimFlashAddCorruptReads(&bios_->Flash, Small(2), 2));
  for (int attempt = 0; attempt < 2; attempt++) {
    ASSERT_EQ(Write(Small(2), 0x22), 0);
    ASSERT_EQ(Read(Small(2)), 0);
  }
  ReportAfterFlashing(2);

  EXPECT_EQ(States(), (std::vector<BlockState>{BlockState::Verified, BlockState::Equal, BlockState::Failed,
                                               BlockState::NotReached, BlockState::NotReached,
                                               BlockState::KeptPrivate, BlockState::KeptProtected,
                                               BlockState::KeptNvStorage, BlockState::NotReached,
                                               BlockState::NotReached}));
}

TEST_F(BlockStatesTest, FailedWriteIsFailedAndTheReportAloneEndsTheWalk) {
  ASSERT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, 0x15, 1, SIM_BIOS_STATUS_WRITE_FAILED, 1));
  StartWriting();
  Read(Small(0));
  EXPECT_EQ(Write(Small(0), 0x11), SIM_BIOS_STATUS_WRITE_FAILED);
  EXPECT_EQ(States()[0], BlockState::Failed);
  EXPECT_EQ(States()[1], BlockState::NotReached);

  // A write the engine gave up on after its retries succeeded in the BIOS
  // but the driver said it failed: 1Ah status 2 marks the walk as stopped.
  Restart(MappedProfile());
  StartWriting();
  Update(Small(0), 0x11);
  ReportAfterFlashing(2);
  EXPECT_EQ(States()[1], BlockState::NotReached);
}

TEST_F(BlockStatesTest, WriteInProgressAtTheEndIsTorn) {
  StartWriting();
  Update(Small(0), 0x11);
  Read(Small(1));

  const std::vector<BlockState> states = States(updsim::RomRange{Small(1), Small(1) + kBlock - 1});
  EXPECT_EQ(states[0], BlockState::Verified);
  EXPECT_EQ(states[1], BlockState::Torn);
  EXPECT_EQ(states[2], BlockState::NotReached);
}

// The power went between two blocks: nothing torn, no report after it,
// and the blocks after the cut were not reached.
TEST_F(BlockStatesTest, PowerCutBetweenBlocksLeavesTheRestNotReached) {
  StartWriting();
  Update(Small(0), 0x11);
  ASSERT_TRUE(SimBiosSetPowerCutAtCall(bios_.get(), 0x14, 3));
  Read(Small(1));
  ASSERT_TRUE(SimBiosPoweredOff(bios_.get()));

  const std::vector<BlockState> states = States();
  EXPECT_EQ(states[0], BlockState::Verified);
  EXPECT_EQ(states[1], BlockState::NotReached);
  EXPECT_EQ(states[4], BlockState::NotReached);
  EXPECT_EQ(states[5], BlockState::KeptPrivate);
}

TEST_F(BlockStatesTest, WithoutTheStartOfWriteEveryBlockIsIdle) {
  Read(kRomBase, 0x10000);  // a saved ROM: reads only
  EXPECT_EQ(States(), std::vector<BlockState>(10, BlockState::Idle));
}

// A block that differs from the start though no 15h wrote it (another
// service changed it) and one no map names in a walk that completed.
TEST_F(BlockStatesTest, ChangesWithoutAWriteAndUnexplainedKeptBlocks) {
  SIM_BIOS_PROFILE profile = MappedProfile();
  profile.PrivateMap.Count = 0;
  Restart(profile);
  StartWriting();
  for (int i = 0; i < 5; i++) {
    Read(Small(i));
  }
  ReportAfterFlashing(1);
  rom_[3 * kBlock + 7] ^= 0x01;

  const std::vector<BlockState> states = States();
  EXPECT_EQ(states[3], BlockState::ChangedElsewhere);
  EXPECT_EQ(states[5], BlockState::KeptUnexplained);
}

}  // namespace
}  // namespace updsim_test
