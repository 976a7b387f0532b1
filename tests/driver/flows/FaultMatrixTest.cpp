// The fault matrix over a whole embedded update and a whole shell update:
// every TELUX sub-function the clean run uses fails at each of its calls
// with each status class (a general error, 29h or 2Ah where the engine
// gives them a meaning, EFh), and the read-back of each written block
// comes back wrong once and for good. The cases come from the clean run's
// call log, so the matrix follows the flows as they change. Each case is a
// fresh platform and a fresh run, checked against the sweep invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/driver/flows/SweepInvariants.h"

namespace {
using namespace flowtest;

// Attempts of a call that fails: [Others] SMIErrorRetry (5, the default)
// + 1. A status that ends the attempts at once is answered once.
constexpr UINT32 kAttempts = 6;
// More read-backs than any verify retry count makes.
constexpr UINT32 kEveryReadBack = 16;
// Slices of a flow's matrix that ctest runs side by side.
constexpr UINT32 kShards = 6;

constexpr UINT8 kReadBlock = 0x14;
constexpr UINT8 kWriteBlock = 0x15;

enum class FaultKind { Status, ReadBackOnce, ReadBackAlways };

struct FaultCase {
  FaultKind Kind;
  UINT8 SubFunction;  // Status
  UINT32 Call;        // Status: 1-based among the sub-function's calls
  UINT8 Status;       // Status
  UINT32 Block;       // ReadBack*: the block's address

  std::string Name() const {
    char text[64];
    if (Kind == FaultKind::Status) {
      std::snprintf(text, sizeof(text), "%02Xh call %u answers %02Xh", SubFunction, Call, Status);
    } else {
      std::snprintf(text, sizeof(text), "read-back of block %08X wrong %s", Block,
                    Kind == FaultKind::ReadBackOnce ? "once" : "every time");
    }
    return text;
  }
};

// A status the BIOS may answer that has no meaning of its own for the
// sub-function: the FBTS failure of the flash requests, otherwise one with
// no text.
UINT8 GeneralError(UINT8 SubFunction) {
  switch (SubFunction) {
    case 0x12:
      return 0x22;
    case 0x13:
      return 0x23;
    case kReadBlock:
      return SIM_BIOS_STATUS_READ_FAILED;
    case kWriteBlock:
      return SIM_BIOS_STATUS_WRITE_FAILED;
    default:
      return 0x05;
  }
}

std::vector<UINT8> StatusClasses(UINT8 SubFunction) {
  std::vector<UINT8> statuses{GeneralError(SubFunction)};
  if (SubFunction == kWriteBlock) {
    statuses.push_back(SIM_BIOS_STATUS_WRITE_SKIPPED);
  }
  if (SubFunction == kReadBlock) {
    statuses.push_back(SIM_BIOS_STATUS_ME_LOCKED);
  }
  statuses.push_back(SIM_BIOS_STATUS_NOT_SUPPORTED);
  return statuses;
}

bool EndsAttempts(UINT8 SubFunction, UINT8 Status) {
  return (SubFunction == kWriteBlock && Status == SIM_BIOS_STATUS_WRITE_SKIPPED) ||
         (SubFunction == kReadBlock && Status == SIM_BIOS_STATUS_ME_LOCKED);
}

// Failures of steps that have no console text of their own: a block that
// never verifies ("Verify failed"), and the BIOS refusing the announcement
// before flashing (1Ah) or the model-check skip (1Bh). They tell the user
// by their trace reason, and after the embedded update by the launcher's
// failure line.
FailureText TextOf(const FaultCase& Case) {
  const bool traceOnly = Case.Kind == FaultKind::ReadBackAlways ||
                         (Case.Kind == FaultKind::Status && Case.Status != SIM_BIOS_STATUS_NOT_SUPPORTED &&
                          ((Case.SubFunction == 0x1A && Case.Call == 1) || Case.SubFunction == 0x1B));
  return traceOnly ? FailureText::TraceOnly : FailureText::Console;
}

// The matrix, from what the clean run asked and wrote, call by call; the
// slice of make test unless Full.
std::vector<FaultCase> BuildMatrix(const SIM_BIOS& Clean, bool Full) {
  const std::vector<UINT32> slice = SliceBlocks(Clean);
  std::vector<FaultCase> cases;
  for (UINTN i = 0; i < Clean.Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY& entry = *SimBiosLogEntry(&Clean.Log, i);
    if (Full || InSlice(entry, slice)) {
      for (UINT8 status : StatusClasses(entry.SubFunction)) {
        cases.push_back({FaultKind::Status, entry.SubFunction, entry.Ordinal, status, 0});
      }
    }
  }
  for (UINT32 block : Full ? WrittenBlocks(Clean) : slice) {
    cases.push_back({FaultKind::ReadBackOnce, 0, 0, 0, block});
    cases.push_back({FaultKind::ReadBackAlways, 0, 0, 0, block});
  }
  return cases;
}

void Apply(const FaultCase& Case, SIM_BIOS& Bios) {
  switch (Case.Kind) {
    case FaultKind::Status:
      ASSERT_TRUE(SimBiosFaultsAddStatus(&Bios.Faults, Case.SubFunction, Case.Call, Case.Status,
                                         EndsAttempts(Case.SubFunction, Case.Status) ? 1 : kAttempts));
      break;
    case FaultKind::ReadBackOnce:
      ASSERT_TRUE(SimFlashAddCorruptReadBacks(&Bios.Flash, Case.Block, 1));
      break;
    case FaultKind::ReadBackAlways:
      ASSERT_TRUE(SimFlashAddCorruptReadBacks(&Bios.Flash, Case.Block, kEveryReadBack));
      break;
  }
}

// The fault reached the BIOS, and the statuses it answered were the
// attempts of one call.
void ExpectFaultTaken(const FaultCase& Case, const SIM_BIOS& Bios, bool Succeeded) {
  switch (Case.Kind) {
    case FaultKind::Status: {
      std::vector<UINTN> answered;
      for (UINTN i = 0; i < Bios.Log.Count; i++) {
        if ((SimBiosLogEntry(&Bios.Log, i)->Flags & SIM_BIOS_LOG_FAULT) != 0) {
          answered.push_back(i);
        }
      }
      ASSERT_FALSE(answered.empty()) << "the faulty call never came";
      EXPECT_EQ(answered.back() - answered.front() + 1, answered.size()) << "the fault reached more than one call";
      break;
    }
    case FaultKind::ReadBackOnce:
      EXPECT_EQ(Bios.Flash.CorruptReads[0].ReadsLeft, 0u) << "the wrong read-back never came";
      // The engine writes the block again and the next read-back is true.
      EXPECT_TRUE(Succeeded);
      break;
    case FaultKind::ReadBackAlways:
      EXPECT_LT(Bios.Flash.CorruptReads[0].ReadsLeft, kEveryReadBack) << "the wrong read-back never came";
      EXPECT_FALSE(Succeeded);
      break;
  }
}

class FaultMatrix : public testing::TestWithParam<SweepSlice> {};

TEST_P(FaultMatrix, EveryCaseKeepsTheInvariants) {
  const SweepSlice slice = GetParam();
  const SIM_BIOS_PROFILE profile = SweepRun::SmallProfile();
  std::vector<FaultCase> cases;
  const SweepBaseline clean =
      RunClean(slice.Flow, profile, [&](const SIM_BIOS& Clean) { cases = BuildMatrix(Clean, FullSweep()); });
  // A matrix that never reaches the block engine would prove little.
  ASSERT_TRUE(std::any_of(cases.begin(), cases.end(), [](const FaultCase& c) { return c.SubFunction == kWriteBlock; }));
  RecordProperty("cases", int(cases.size()));
  for (size_t i = slice.Shard; i < cases.size(); i += slice.Shards) {
    const FaultCase& c = cases[i];
    SCOPED_TRACE(c.Name());
    SweepRun run(slice.Flow, profile);
    Apply(c, run.Platform());
    const EFI_STATUS status = run.Run();
    const bool succeeded = ExpectInvariants(run, status, clean, TextOf(c));
    ExpectFaultTaken(c, run.Platform(), succeeded);
  }
}

INSTANTIATE_TEST_SUITE_P(Sweep, FaultMatrix,
                         testing::ValuesIn(SweepSlices({SweepFlow::Embedded, SweepFlow::Shell}, kShards)),
                         SweepSliceName);

}  // namespace
