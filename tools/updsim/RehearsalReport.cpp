/*
 * Derives the rehearsal parts of the report from the simulated BIOS's call log: the 1Ah and 16h
 * requests, the wait after each failed call, and how a power cut left the flash blocks. The two
 * log walkers go through entries in order and skip those whose Ordinal is 0. RetryDelays pairs log
 * entry i with Times[i], so it needs exactly one time per logged call.
 */
#include "tools/updsim/RehearsalReport.h"

#include "sim/bios/handlers/Completion.h"

namespace updsim {

namespace {
constexpr UINT8 kCompletion = 0x16;
constexpr UINT32 kCompletionStatusOffset = 12;

UINT8 Answer(const SIM_BIOS_LOG_ENTRY& Entry) { return UINT8(Entry.Out.Eax); }

// The completion status byte of a 16h call's staged block, when the log
// kept it.
std::optional<UINT8> CompletionStatus(const SIM_BIOS& Bios, const SIM_BIOS_LOG_ENTRY& Entry) {
  // The status is read only when the first staged block was kept in full; a shorter copy may not
  // reach offset 12.
  if (Entry.StagedCount == 0 || Entry.Staged[0].KeptLength < SIM_BIOS_COMPLETION_BLOCK_SIZE) {
    return std::nullopt;
  }
  return SimBiosLogStagedBytes(&Bios.Log, &Entry.Staged[0])[kCompletionStatusOffset];
}
// The same request again: a retry by the transport.
bool IsRepeat(const SIM_BIOS_LOG_ENTRY& Entry, const SIM_BIOS_LOG_ENTRY& Next) {
  return Next.SubFunction == Entry.SubFunction && Next.In.Ecx == Entry.In.Ecx && Next.In.Esi == Entry.In.Esi &&
         Next.In.Edi == Entry.In.Edi;
}
}  // namespace

std::vector<RequestReport> RequestCalls(const SIM_BIOS& Bios, UINT8 SubFunction) {
  std::vector<RequestReport> calls;
  for (UINTN i = 0; i < Bios.Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY& entry = *SimBiosLogEntry(&Bios.Log, i);
    if (entry.SubFunction != SubFunction || entry.Ordinal == 0) {
      continue;
    }
    RequestReport request;
    request.Answer = Answer(entry);
    if (SubFunction == kCompletion) {
      // For 16h, CH is the sub-code and CL the action, and the status comes from the staged block
      // rather than a register.
      request.SubCode = UINT8(entry.In.Ecx >> 8);
      request.Action = UINT8(entry.In.Ecx);
      request.Status = CompletionStatus(Bios, entry);
    } else {
      // 1Ah: CL the action, CH the status.
      request.Action = UINT8(entry.In.Ecx);
      request.Status = UINT8(entry.In.Ecx >> 8);
    }
    calls.push_back(request);
  }
  return calls;
}

std::vector<RetryDelayReport> RetryDelays(const SIM_BIOS& Bios, const std::vector<CallTime>& Times) {
  std::vector<RetryDelayReport> delays;
  if (Times.size() != Bios.Log.Count) {
    return delays;
  }
  // The last entry is never examined, since there is no next call to measure a wait against.
  for (UINTN i = 0; i + 1 < Bios.Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY& entry = *SimBiosLogEntry(&Bios.Log, i);
    const SIM_BIOS_LOG_ENTRY& next = *SimBiosLogEntry(&Bios.Log, i + 1);
    // Only failed calls with a non-zero Ordinal can count as retries.
    if (entry.Ordinal == 0 || Answer(entry) == SIM_BIOS_STATUS_SUCCESS) {
      continue;
    }
    // The wait runs from this call's end to the next call's start: EndUs 100 and a next StartUs of
    // 600 give 500.
    const UINT64 waited = Times[i + 1].StartUs - Times[i].EndUs;
    // A failure the driver neither waited after nor tried again (a query
    // answered "not supported") took no retry.
    if (waited == 0 && !IsRepeat(entry, next)) {
      continue;
    }
    delays.push_back({entry.SubFunction, entry.Ordinal, Answer(entry), waited});
  }
  return delays;
}

std::optional<PowerCutReport> PowerCutFrom(const SIM_BIOS& Bios, const std::vector<BlockChange>& Changes,
                                           const std::string& At) {
  const SIM_BIOS_POWER_CUT& cut = Bios.PowerCut;
  if (!SimBiosPoweredOff(&Bios)) {
    return std::nullopt;
  }
  PowerCutReport report;
  report.At = At;
  report.SubFunction = cut.CutSubFunction;
  report.Call = cut.CutOrdinal;
  if (cut.BlockTorn) {
    report.TornBlock = cut.TornBlock;
  }
  // A change is torn only when the cut tore a block and this change is that block, matched by
  // index.
  auto torn = [&cut](const BlockChange& Change) {
    return cut.BlockTorn != FALSE && Change.Block.Index == cut.TornBlock.Index;
  };
  auto touched = [&Bios](const BlockChange& Change) {
    const SIM_FLASH_BLOCK_COUNTERS& counters = Bios.Flash.Blocks[Change.Block.Index];
    return counters.Erases != 0 || counters.Programs != 0;
  };
  report.TornBlocks = BlockRuns(Changes, torn);
  // Torn blocks are excluded first; the rest split into erased-or-programmed (new) and untouched
  // (old), so no block lands in two lists.
  report.NewBlocks = BlockRuns(Changes, [&](const BlockChange& Change) { return touched(Change) && !torn(Change); });
  report.OldBlocks = BlockRuns(Changes, [&](const BlockChange& Change) { return !touched(Change) && !torn(Change); });
  return report;
}

}  // namespace updsim
