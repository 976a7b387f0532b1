// One whole update as a user starts it, on a platform of its own: the
// embedded update (updlaunch carrying updengine and the new image) or the
// shell update (updshell with the new image as a file beside it). The
// sweeps run hundreds of them in one test, each from a fresh environment,
// with a fault or a power cut set on the simulated BIOS before it starts.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/driver/flows/EmbeddedFlowFixture.h"

namespace flowtest {

enum class SweepFlow { Embedded, Shell };

const char* SweepFlowName(SweepFlow Flow);

class SweepRun : public EmbeddedFlowTest {
 public:
  // The small platform of the sweeps: sixteen 16 KiB blocks, a protected
  // region, a private region and the NV storage of a secure-boot platform,
  // which the update must keep, and the new image's BVDT in a block of its
  // own.
  static SIM_BIOS_PROFILE SmallProfile();

  // A fresh environment with the platform on Profile and the old ROM on
  // its flash part.
  SweepRun(SweepFlow Flow, const SIM_BIOS_PROFILE& Profile);
  ~SweepRun() override;
  void TestBody() override {}

  // The update, once; returns updlaunch's or updshell's exit status.
  EFI_STATUS Run();
  // A fresh BIOS on the same profile over the ROM as the last run left it,
  // in the same environment (variables kept): the machine switched on
  // again after a power cut.
  void SwitchOnAgain();

  SIM_BIOS& Platform() { return *Bios; }
  const SIM_BIOS& Platform() const { return *Bios; }
  SweepFlow Flow() const { return Flow_; }
  const SIM_BIOS_PROFILE& PlatformProfile() const { return Profile; }
  // The screen of the last run only: its lines, and everything printed.
  std::string RunScreen();
  std::string RunTranscript();
  const std::vector<UINT8>& RomNow() const { return Rom; }
  const std::vector<UINT8>& RomBefore() const { return RomAtStart; }
  const std::vector<UINT8>& OldImage() const { return OldRom; }
  const std::vector<UINT8>& NewBiosImage() const { return NewImage; }
  std::string RunDebugLog() const { return DebugLog(); }

 private:
  SweepFlow Flow_;
  size_t ScreenMark = 0;
  size_t TranscriptMark = 0;
  std::vector<UINT8> RomAtStart;
};

// What the clean update printed, piece by piece: a failing run must print
// something else besides the host's failure line.
struct SweepBaseline {
  std::vector<std::string> Printed;
  std::vector<std::string> TraceReasons;
};

// The trace lines of a debug log that end a function with a reason
// ("<=== Name (reason)").
std::vector<std::string> TraceReasons(const std::string& DebugLog);

// The pieces of console text between line ends and carriage returns,
// without the blanks around them.
std::vector<std::string> PrintedPieces(const std::string& Transcript);

// The clean update on Profile, checked against the sweep invariants;
// Take reads what the BIOS saw of it.
SweepBaseline RunClean(SweepFlow Flow, const SIM_BIOS_PROFILE& Profile,
                       const std::function<void(const SIM_BIOS&)>& Take);

// make test runs a slice of each sweep: every case away from the block
// writes, and the block cases of four blocks (the first and the last the
// walk writes, one between, and the one before the last). UPD_SWEEP=full
// in the environment runs every case (make fault-sweep).
bool FullSweep();
// The blocks the clean run wrote, by address, in the order of their first
// write.
std::vector<UINT32> WrittenBlocks(const SIM_BIOS& Clean);
// The blocks of the slice, by address, from the clean run's writes.
std::vector<UINT32> SliceBlocks(const SIM_BIOS& Clean);
// A call of the clean run is in the slice unless it reads or writes a
// block outside it.
bool InSlice(const SIM_BIOS_LOG_ENTRY& Call, const std::vector<UINT32>& Blocks);

// One of the slices of a sweep that ctest runs side by side: the cases
// whose index leaves Shard when divided by Shards.
struct SweepSlice {
  SweepFlow Flow;
  UINT32 Shard;
  UINT32 Shards;
};

std::vector<SweepSlice> SweepSlices(const std::vector<SweepFlow>& Flows, UINT32 Shards);
std::string SweepSliceName(const testing::TestParamInfo<SweepSlice>& Info);

}  // namespace flowtest
