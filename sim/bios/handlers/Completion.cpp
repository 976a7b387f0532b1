/*
 * Accepts 16h calls whose ESI block carries the "$FINISHI" signature and the length 13, and keeps
 * that block whole in the call log. SimBiosCompletions rebuilds the requests from the log rather
 * than from separate state. It walks the entries SimBiosNextAccepted yields for 16h, taking the
 * sub-code and action from the logged ECX and the status from byte 12 of the kept block.
 */
#include "sim/bios/handlers/Completion.h"

#include "base/BaseMemory.h"
#include "sim/bios/handlers/Reply.h"
#include "sim/bios/handlers/StandardHandlers.h"

namespace {
const UINT8 kCompletion = 0x16;
const UINT8 kSignature[8] = {'$', 'F', 'I', 'N', 'I', 'S', 'H', 'I'};
const UINT32 kLengthOffset = 8;
const UINT32 kStatusOffset = 12;

BOOLEAN IsCompletionBlock(const UINT8* Block) {
  return CompareMem(Block, kSignature, sizeof(kSignature)) == 0 &&
         SimBiosGet32(Block + kLengthOffset) == SIM_BIOS_COMPLETION_BLOCK_SIZE;
}
}  // namespace

VOID SimBiosHandleCompletion(SIM_BIOS_CALL* Call) {
  SIM_BIOS_BUFFER block = {SIM_BIOS_STAGED_ESI, SIM_BIOS_COMPLETION_BLOCK_SIZE, NULL};
  if (!SimBiosMapBuffers(Call, &block, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  // Kept in full: the completion requests are read back from the log.
  SimBiosLogRecord(Call, (UINT8)(SIM_BIOS_STAGED_IN | block.Register), block.Bytes, block.Length);
  // A block with the wrong signature or length is still logged but answered EFh.
  SimBiosSetStatus(Call, IsCompletionBlock(block.Bytes) ? SIM_BIOS_STATUS_SUCCESS : SIM_BIOS_STATUS_NOT_SUPPORTED);
}

UINT32 SimBiosCompletions(const SIM_BIOS* Bios, SIM_BIOS_COMPLETION* Requests, UINT32 Capacity) {
  UINT32 count = 0;
  UINTN cursor = 0;
  while (const SIM_BIOS_LOG_ENTRY* entry = SimBiosNextAccepted(Bios, kCompletion, &cursor)) {
    // Entries with nothing staged are skipped and not counted.
    if (entry->StagedCount == 0) {
      continue;
    }
    const SIM_BIOS_STAGED* staged = &entry->Staged[0];
    if (staged->KeptLength < SIM_BIOS_COMPLETION_BLOCK_SIZE) {
      SimBiosFatal(&Bios->Environment, "simbios: the call log did not keep a completion block");
    }
    // count keeps growing past Capacity, so the return value can size a second call: Capacity 2
    // with 5 requests stores 2 and returns 5.
    if (count < Capacity) {
      Requests[count].SubCode = (UINT8)(entry->In.Ecx >> 8);
      Requests[count].Action = (UINT8)entry->In.Ecx;
      Requests[count].Status = SimBiosLogStagedBytes(&Bios->Log, staged)[kStatusOffset];
    }
    count++;
  }
  return count;
}
