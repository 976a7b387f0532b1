// The power cut at every point of a small update's writing: at every erase
// block (inside its 15h, which leaves it erased or half programmed as the
// flash model says) and at every other call from the start-of-write
// notice on (between the engine's reads and writes). The ROM as the cut
// left it must hold every block old, new or torn at the cut only; a second
// run of the same package on that ROM, in the same machine switched on
// again, must end with the intended ROM and report success.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/driver/flows/SweepInvariants.h"

namespace {
using namespace flowtest;

constexpr UINT32 kShards = 4;
constexpr UINT8 kHookPoint = 0x1F;
constexpr UINT32 kStartWriteRom = 3;
constexpr UINT8 kWriteBlock = 0x15;

struct CutCase {
  bool AtBlock;
  UINT8 SubFunction;  // at a call
  UINT32 Call;        // at a call, 1-based among the sub-function's calls
  UINT32 Block;       // at a block: its address
  UINT8 Leaves;       // SIM_BIOS_POWER_CUT_LEAVES_*

  std::string Name() const {
    char text[80];
    if (AtBlock) {
      std::snprintf(text, sizeof(text), "cut at block %08X leaving it %s", Block,
                    Leaves == SIM_BIOS_POWER_CUT_LEAVES_ERASED ? "erased" : "half programmed");
    } else {
      std::snprintf(text, sizeof(text), "cut at %02Xh call %u", SubFunction, Call);
    }
    return text;
  }
};

bool IsKept(UINT32 Address, const SIM_BIOS_PROFILE& Profile) {
  for (const RomSpan& span : KeptSpans(Profile)) {
    if (Address - SimBiosProfileRomBase(&Profile) - span.Offset < span.Length) {
      return true;
    }
  }
  return false;
}

// Every block under both flash models (a kept one sees no cut); every call
// from the start-of-write notice on but the block writes, which the block
// cuts cover. The slice of make test unless Full: its blocks under both
// models and the kept ones under one.
std::vector<CutCase> BuildSweep(const SIM_BIOS& Clean, bool Full) {
  const std::vector<UINT32> slice = SliceBlocks(Clean);
  std::vector<CutCase> cases;
  for (UINT8 leaves : {SIM_BIOS_POWER_CUT_LEAVES_ERASED, SIM_BIOS_POWER_CUT_LEAVES_HALF_PROGRAMMED}) {
    for (const RomSpan& block : EraseBlocks(Clean.Profile)) {
      const UINT32 address = SimBiosProfileRomBase(&Clean.Profile) + block.Offset;
      const bool inSlice = std::find(slice.begin(), slice.end(), address) != slice.end() ||
                           (IsKept(address, Clean.Profile) && leaves == SIM_BIOS_POWER_CUT_LEAVES_ERASED);
      if (Full || inSlice) {
        cases.push_back({true, 0, 0, address, leaves});
      }
    }
  }
  bool writing = false;
  for (UINTN i = 0; i < Clean.Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY& entry = *SimBiosLogEntry(&Clean.Log, i);
    writing = writing || (entry.SubFunction == kHookPoint && entry.In.Ecx == kStartWriteRom);
    if (writing && entry.SubFunction != kWriteBlock && (Full || InSlice(entry, slice))) {
      cases.push_back({false, entry.SubFunction, entry.Ordinal, 0, SIM_BIOS_POWER_CUT_LEAVES_ERASED});
    }
  }
  return cases;
}

class PowerCutSweep : public testing::TestWithParam<SweepSlice> {};

TEST_P(PowerCutSweep, SecondRunEndsWithTheIntendedRom) {
  const SweepSlice slice = GetParam();
  std::vector<CutCase> cases;
  const SweepBaseline clean = RunClean(slice.Flow, SweepRun::SmallProfile(),
                                       [&](const SIM_BIOS& Clean) { cases = BuildSweep(Clean, FullSweep()); });
  ASSERT_FALSE(cases.empty());
  RecordProperty("cases", int(cases.size()));
  for (size_t i = slice.Shard; i < cases.size(); i += slice.Shards) {
    const CutCase& c = cases[i];
    SCOPED_TRACE(c.Name());
    SIM_BIOS_PROFILE profile = SweepRun::SmallProfile();
    profile.FlashModel.PowerCutLeaves = c.Leaves;
    SweepRun run(slice.Flow, profile);
    ASSERT_TRUE(c.AtBlock ? SimBiosSetPowerCutAtBlock(&run.Platform(), c.Block)
                          : SimBiosSetPowerCutAtCall(&run.Platform(), c.SubFunction, c.Call));
    {
      SCOPED_TRACE("the run the power cut stops");
      const EFI_STATUS status = run.Run();
      ExpectInvariants(run, status, clean);
      // No write reaches a kept block, so no cut can happen there.
      const bool cutExpected = !c.AtBlock || !IsKept(c.Block, profile);
      EXPECT_EQ(SimBiosPoweredOff(&run.Platform()), cutExpected);
      EXPECT_EQ(run.Platform().PowerCut.BlockTorn, c.AtBlock && cutExpected);
    }
    SCOPED_TRACE("the second run");
    run.SwitchOnAgain();
    const EFI_STATUS status = run.Run();
    EXPECT_TRUE(ExpectInvariants(run, status, clean)) << run.RunScreen();
    EXPECT_EQ(run.RomNow(), IntendedRom(run.OldImage(), run.NewBiosImage(), KeptSpans(profile)));
  }
}

INSTANTIATE_TEST_SUITE_P(Sweep, PowerCutSweep,
                         testing::ValuesIn(SweepSlices({SweepFlow::Embedded, SweepFlow::Shell}, kShards)),
                         SweepSliceName);

}  // namespace
