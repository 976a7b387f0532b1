/*
 * Counts the 15h writes of the call log by outcome. Once the start-of-write hook has been seen, it
 * also counts the erase blocks that no block call reached.
 */
#include "tools/updsim/BlockCounts.h"

#include <vector>

#include "tools/updsim/BlockCalls.h"

namespace updsim {

BlockCounts CountBlocks(const SIM_BIOS& Bios) {
  BlockCounts counts;
  std::vector<bool> touched(Bios.Flash.BlockCount, false);
  bool writing = false;
  for (UINTN i = 0; i < Bios.Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY& entry = *SimBiosLogEntry(&Bios.Log, i);
    // Once set, writing stays set for the rest of the log, and block calls before it mark no
    // block.
    if (IsStartOfWrite(entry)) {
      writing = true;
    }
    if (!IsBlockCall(entry)) {
      continue;
    }
    if (writing) {
      // Reads and writes alike mark their blocks, so a block that is only read is not counted as
      // reserved.
      ForEachBlockIn(Bios.Flash, entry.In.Edi, entry.In.Ecx,
                     [&touched](const SIM_FLASH_BLOCK& Block) { touched[Block.Index] = true; });
    }
    if (entry.SubFunction != kWriteBlockCall) {
      continue;
    }
    if (CallStatus(entry) == SIM_BIOS_STATUS_WRITE_SKIPPED) {
      counts.Skipped++;
      continue;
    }
    if (CallStatus(entry) != SIM_BIOS_STATUS_SUCCESS) {
      continue;
    }
    counts.Written++;
    const UINTN next = NextBlockCall(Bios.Log, i);
    // Verified needs the very next block call to be the read-back. A matching read that comes
    // after some other block call does not count.
    if (next < Bios.Log.Count && IsReadBack(entry, *SimBiosLogEntry(&Bios.Log, next))) {
      counts.Verified++;
    }
  }
  // Without a start-of-write notice, Reserved stays 0 rather than counting every block.
  if (writing) {
    for (bool t : touched) {
      counts.Reserved += t ? 0 : 1;
    }
  }
  return counts;
}

}  // namespace updsim
