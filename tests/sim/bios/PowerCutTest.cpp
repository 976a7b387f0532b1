// Power cuts: at a call, at the write of a block; the torn block as the
// flash model says; the machine silent afterwards with the flash as left.
#include <cstring>

#include "HandlersFixture.h"
#include "sim/bios/handlers/FlashHandlers.h"

namespace simbios_test {
namespace {

// Tests the simulated BIOS power cut, armed once per run either at the Nth call of a subfunction
// or at the start of a ROM block. After the cut the machine answers NOT_SUPPORTED and serves,
// counts and logs nothing. The fixture restarts with a chosen flash model for the torn block and
// fills the ROM with kOld. WriteBlock fills the arena at kS1 with kNew and sends subfunction 15h
// through Smi, so tests can compare ROM bytes region by region. A last test covers corrupt
// read-backs armed on the flash model.
constexpr UINT8 kWrite = 0x15;
constexpr UINT8 kRead = 0x14;
constexpr UINT8 kHook = 0x1F;
constexpr UINT8 kOld = 0x11;
constexpr UINT8 kNew = 0x5A;

class SimBiosPowerCutTest : public SimBiosHandlersTest {
 protected:
  // Reloads the small profile with the chosen PowerCutLeaves and then fills the whole ROM with
  // kOld, so any byte that is not kOld afterwards was written or torn.
  void Restart(UINT8 leaves) {
    SIM_BIOS_PROFILE profile = SmallProfile();
    profile.FlashModel.PowerCutLeaves = leaves;
    SimBiosHandlersTest::Restart(profile);
    std::memset(Rom(kRomBase), kOld, kRomSize);
  }
  // One 15h of a 4 KiB block of new bytes.
  UINT8 WriteBlock(UINT32 address, UINT32 length = 0x1000) {
    std::memset(Arena(kS1), kNew, length);
    return Al(Smi(Call(kWrite, length, kS1, address)));
  }
  std::vector<UINT8> RomBytes(UINT32 address, UINT32 length) { return {Rom(address), Rom(address) + length}; }
  static std::vector<UINT8> Filled(UINT32 length, UINT8 value) { return std::vector<UINT8>(length, value); }
};

TEST_F(SimBiosPowerCutTest, ACutAtAWriteTearsItsBlockAsTheFlashModelSays) {
  struct Case {
    const char* what;
    UINT8 leaves;
    std::vector<UINT8> torn;
  } cases[] = {
      {"erased", SIM_BIOS_POWER_CUT_LEAVES_ERASED, Filled(0x1000, 0xFF)},
      {"half-programmed", SIM_BIOS_POWER_CUT_LEAVES_HALF_PROGRAMMED, Filled(0x800, kNew)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart(c.leaves);
    // Cases give only the torn prefix; padding to 0x1000 with 0xFF means the half-programmed case
    // expects 0x800 new bytes followed by 0x800 erased bytes.
    c.torn.resize(0x1000, 0xFF);
    // Arming the cut at the third 15h call lets the first two writes complete, so the third write,
    // at kRomBase + 0x2000, is the one torn.
    ASSERT_TRUE(SimBiosSetPowerCutAtCall(bios_.get(), kWrite, 3));
    EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, WriteBlock(kRomBase));
    EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, WriteBlock(kRomBase + 0x1000));
    EXPECT_FALSE(SimBiosPoweredOff(bios_.get()));
    EXPECT_EQ(SIM_BIOS_STATUS_NOT_SUPPORTED, WriteBlock(kRomBase + 0x2000));

    EXPECT_TRUE(SimBiosPoweredOff(bios_.get()));
    EXPECT_EQ(Filled(0x2000, kNew), RomBytes(kRomBase, 0x2000)) << "the writes before the cut stay";
    EXPECT_EQ(c.torn, RomBytes(kRomBase + 0x2000, 0x1000));
    EXPECT_EQ(Filled(kRomSize - 0x3000, kOld), RomBytes(kRomBase + 0x3000, kRomSize - 0x3000));
    const SIM_BIOS_POWER_CUT& cut = bios_->PowerCut;
    EXPECT_EQ(kWrite, cut.CutSubFunction);
    EXPECT_EQ(3u, cut.CutOrdinal);
    // The cut call is the third write (ordinal 3) and sits at log index 2, after the two served
    // writes.
    EXPECT_EQ(2u, cut.CutLogIndex);
    ASSERT_TRUE(cut.BlockTorn);
    EXPECT_EQ(kRomBase + 0x2000, cut.TornBlock.Address);
    EXPECT_EQ(0x1000u, cut.TornBlock.Size);
  }
}

TEST_F(SimBiosPowerCutTest, ACutAtABlockBitesInTheWriteThatReachesIt) {
  Restart(SIM_BIOS_POWER_CUT_LEAVES_ERASED);
  // The cut block is kRomBase + 0x3000, so a write covering only kRomBase + 0x1000 does not reach
  // it and succeeds.
  ASSERT_TRUE(SimBiosSetPowerCutAtBlock(bios_.get(), kRomBase + 0x3000));
  EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, WriteBlock(kRomBase + 0x1000));
  // One write over three blocks: the first is written, the second torn,
  // the third never reached.
  EXPECT_EQ(SIM_BIOS_STATUS_NOT_SUPPORTED, WriteBlock(kRomBase + 0x2000, 0x3000));

  // Block 0 is untouched, block 1 holds the first write, block 2 holds the first part of the
  // second write, block 3 is erased by the cut and block 4 is never reached.
  EXPECT_EQ(Filled(0x1000, kOld), RomBytes(kRomBase, 0x1000));
  EXPECT_EQ(Filled(0x2000, kNew), RomBytes(kRomBase + 0x1000, 0x2000));
  EXPECT_EQ(Filled(0x1000, 0xFF), RomBytes(kRomBase + 0x3000, 0x1000));
  EXPECT_EQ(Filled(0x1000, kOld), RomBytes(kRomBase + 0x4000, 0x1000));
  // Ordinal 2 is the second 15h call, the first call that reached the cut block.
  EXPECT_EQ(2u, bios_->PowerCut.CutOrdinal);
  EXPECT_EQ(kRomBase + 0x3000, bios_->PowerCut.TornBlock.Address);
}

TEST_F(SimBiosPowerCutTest, ACutAtAnotherCallComesBeforeItIsServed) {
  Restart(SIM_BIOS_POWER_CUT_LEAVES_ERASED);
  ASSERT_TRUE(SimBiosSetPowerCutAtCall(bios_.get(), kRead, 1));
  // The destination is zeroed first so that an unserved read leaves it all zero.
  std::memset(Arena(kS1), 0, 0x1000);
  EXPECT_EQ(SIM_BIOS_STATUS_NOT_SUPPORTED, Al(Smi(Call(kRead, 0x1000, kS1, kRomBase))));
  EXPECT_EQ(Filled(0x1000, 0), Bytes(kS1, 0x1000)) << "the read was never served";
  EXPECT_TRUE(SimBiosPoweredOff(bios_.get()));
  EXPECT_FALSE(bios_->PowerCut.BlockTorn);
  EXPECT_EQ(Filled(kRomSize, kOld), RomBytes(kRomBase, kRomSize));
}

TEST_F(SimBiosPowerCutTest, AfterTheCutNothingIsServedCountedOrLogged) {
  Restart(SIM_BIOS_POWER_CUT_LEAVES_ERASED);
  ASSERT_TRUE(SimBiosSetPowerCutAtCall(bios_.get(), kHook, 2));
  Smi(Call(kHook, 3));
  Smi(Call(kHook, 3));
  // The second hook call was the cut, so this count must stay fixed through the calls below.
  const UINTN logged = bios_->Log.Count;
  EXPECT_EQ(SIM_BIOS_STATUS_NOT_SUPPORTED, WriteBlock(kRomBase));
  EXPECT_EQ(SIM_BIOS_STATUS_NOT_SUPPORTED, Al(Smi(Call(kHook, 3))));
  EXPECT_EQ(logged, bios_->Log.Count);
  EXPECT_EQ(0u, bios_->Log.Calls[kWrite]);
  // Both hook calls are counted, including the one the cut fell on, but none after it.
  EXPECT_EQ(2u, bios_->Log.Calls[kHook]);
  EXPECT_EQ(Filled(kRomSize, kOld), RomBytes(kRomBase, kRomSize));
}

TEST_F(SimBiosPowerCutTest, AFaultAnsweredAtTheCutCallTearsNothing) {
  Restart(SIM_BIOS_POWER_CUT_LEAVES_ERASED);
  // The fault answering the first 15h call shares that call with the armed cut, so the machine
  // still powers off but tears no block.
  ASSERT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, kWrite, 1, 0x25, 1));
  ASSERT_TRUE(SimBiosSetPowerCutAtCall(bios_.get(), kWrite, 1));
  WriteBlock(kRomBase);
  EXPECT_TRUE(SimBiosPoweredOff(bios_.get()));
  EXPECT_FALSE(bios_->PowerCut.BlockTorn);
  EXPECT_EQ(Filled(kRomSize, kOld), RomBytes(kRomBase, kRomSize));
}

TEST_F(SimBiosPowerCutTest, OneCutPerRunAtTheStartOfABlock) {
  // Ordinal 0 is refused, as are a block address that is not a block start and one below kRomBase.
  // Once a block cut is armed, a second cut of either kind is refused.
  EXPECT_FALSE(SimBiosSetPowerCutAtCall(bios_.get(), kWrite, 0));
  EXPECT_FALSE(SimBiosSetPowerCutAtBlock(bios_.get(), kRomBase + 0x10));
  EXPECT_FALSE(SimBiosSetPowerCutAtBlock(bios_.get(), kRomBase - 0x1000));
  EXPECT_TRUE(SimBiosSetPowerCutAtBlock(bios_.get(), kBigBlock1));
  EXPECT_FALSE(SimBiosSetPowerCutAtCall(bios_.get(), kWrite, 1));
}

// A read-back fault spares the compare before a write and bites at the
// verify after it, once per program, as many times as asked.
TEST_F(SimBiosPowerCutTest, AReadBackFaultBitesOnlyAfterAProgram) {
  Restart(SIM_BIOS_POWER_CUT_LEAVES_ERASED);
  const UINT32 block = kRomBase + 0x1000;
  // Two corrupt read-backs are armed on one block. Each program of that block makes only the next
  // read differ, until both are used.
  ASSERT_TRUE(SimFlashAddCorruptReadBacks(&bios_->Flash, block, 2));
  auto readDiffers = [&] {
    EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(Smi(Call(kRead, 0x1000, kS1, block))));
    return Bytes(kS1, 0x1000) != RomBytes(block, 0x1000);
  };
  EXPECT_FALSE(readDiffers()) << "no program yet";
  WriteBlock(block);
  EXPECT_TRUE(readDiffers());
  EXPECT_FALSE(readDiffers()) << "only the first read after the program";
  WriteBlock(block);
  EXPECT_TRUE(readDiffers());
  WriteBlock(block);
  EXPECT_FALSE(readDiffers()) << "two read-backs were asked for";
  // An address that is not the start of a block is refused.
  EXPECT_FALSE(SimFlashAddCorruptReadBacks(&bios_->Flash, block + 0x10, 1));
}

}  // namespace
}  // namespace simbios_test
