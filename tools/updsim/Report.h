// The JSON report of a run (docs/updsim.md).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "sim/bios/SimBios.h"
#include "sim/bios/handlers/Completion.h"
#include "tools/updsim/BlockCounts.h"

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

struct RunReport {
  EFI_STATUS LauncherStatus = EFI_SUCCESS;
  // The completion requests the BIOS accepted; none: no request came.
  std::optional<std::vector<SIM_BIOS_COMPLETION>> Completions;
  UINT32 TeluxCalls[256] = {};
  BlockCounts Blocks;
  UINT64 FlashTimeNs = 0;
  std::vector<RomRange> ChangedRanges;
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
std::vector<RomRange> ChangedRanges(const std::vector<UINT8>& Before, const std::vector<UINT8>& After, UINT32 RomBase);

// Everything the BIOS's log and flash model say about the run.
RunReport ReportFromBios(const SIM_BIOS& Bios, EFI_STATUS LauncherStatus, const std::vector<UINT8>& RomBefore,
                         const std::vector<UINT8>& RomAfter);

// Capsule: what a first boot left with the BIOS (the report's "capsule").
std::string ReportJson(const RunReport& Report, const std::optional<CapsuleRunReport>& Capsule = std::nullopt);

}  // namespace updsim
