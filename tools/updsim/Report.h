// The JSON report of a run (docs/updsim.md).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "sim/bios/SimBios.h"
#include "sim/bios/handlers/Completion.h"
#include "tools/updsim/BlockChanges.h"
#include "tools/updsim/BlockCounts.h"
#include "tools/updsim/SimulatedPlatform.h"

namespace updsim {

// Inclusive, in the 4 GiB address space.
struct RomRange {
  UINT32 Start;
  UINT32 End;
};

// What an updsim shell run asked updshell for.
struct ShellRunReport {
  std::optional<std::string> Query;  // the query option; none for an update
  // For -g: where the saved ROM goes on the host (none on the temporary
  // volume) and whether it is there after the run.
  bool HasQueryFile = false;
  std::optional<std::string> QueryFilePath;
  bool QueryFileExists = false;
};

// An extra data item the BIOS keeps, by its CRC-32.
struct ExtraDataReport {
  UINT8 Type;
  UINT32 Length;
  UINT32 Crc32;
};

// One 1Ah or 16h call as the driver sent it, and the BIOS's answer (AL).
struct RequestReport {
  UINT8 SubCode = 0;  // 16h only: CH
  UINT8 Action = 0;
  std::optional<UINT8> Status;  // none: a 16h block the BIOS could not reach
  UINT8 Answer = 0;
};

// A call the BIOS answered with a status other than 00h after which the
// driver waited or tried the same call again, and the virtual time it let
// pass before its next call.
struct RetryDelayReport {
  UINT8 SubFunction = 0;
  UINT32 Call = 0;  // 1-based among that sub-function's calls
  UINT8 Status = 0;
  UINT64 DelayUs = 0;
};

// Where the power went and what the flash part was left holding: new
// blocks were written (erased or programmed) before the cut, the torn one
// was in the middle of it, old ones were never touched.
struct PowerCutReport {
  std::string At;  // as --power-cut gave it
  UINT8 SubFunction = 0;
  UINT32 Call = 0;
  std::optional<SIM_FLASH_BLOCK> TornBlock;
  std::vector<BlockRun> NewBlocks;
  std::vector<BlockRun> OldBlocks;
  std::vector<BlockRun> TornBlocks;
};

struct RunReport {
  EFI_STATUS LauncherStatus = EFI_SUCCESS;
  bool LauncherReturned = true;  // false: the run ended at a power cut
  // The completion requests the BIOS accepted; none: no request came.
  std::optional<std::vector<SIM_BIOS_COMPLETION>> Completions;
  UINT32 TeluxCalls[256] = {};
  BlockCounts Blocks;
  UINT64 FlashTimeNs = 0;
  std::vector<BlockRun> ChangedBlocks;
  std::vector<RomRange> ChangedRanges;
  bool ReportBytes = false;  // the JSON carries ChangedRanges
  std::vector<RequestReport> Customization2;  // 1Ah
  std::vector<RequestReport> CompletionRequests;  // 16h
  std::vector<RetryDelayReport> RetryDelays;
  std::optional<PowerCutReport> PowerCut;
  std::optional<std::string> DebugLog;
  std::optional<ShellRunReport> Shell;  // updsim shell only
  // The names of the non-volatile UEFI variables at the end of the boot.
  std::vector<std::string> Variables;
  // The extra data items the BIOS keeps at the end of the boot, by type.
  std::vector<ExtraDataReport> ExtraData;
};

// The capsule a run left with the BIOS, and the boot that applied it.
struct CapsuleRunReport {
  std::string Source;  // "memory" or "esp"
  bool RebootRequested = false;
  bool Applied = false;  // a second boot ran it
  std::optional<std::string> Refusal;  // why the platform did not run it
  std::optional<RunReport> SecondBoot;
};

// The maximal runs of bytes where After differs from Before, as ROM
// addresses for a ROM at RomBase.
std::vector<RomRange> ChangedRanges(fileio::ByteView Before, fileio::ByteView After, UINT32 RomBase);

// Everything the BIOS's log and flash model say about the run; Times are
// the platform's call times (empty: no retry delays) and CutAt the
// --power-cut text.
RunReport ReportFromBios(const SIM_BIOS& Bios, EFI_STATUS LauncherStatus, fileio::ByteView RomBefore,
                         fileio::ByteView RomAfter, const std::vector<CallTime>& Times = {},
                         const std::string& CutAt = "");

// Capsule: what a first boot left with the BIOS (the report's "capsule").
std::string ReportJson(const RunReport& Report, const std::optional<CapsuleRunReport>& Capsule = std::nullopt);

}  // namespace updsim
