#include "tools/updsim/BlockCounts.h"

#include <vector>

namespace updsim {

namespace {
constexpr UINT8 kRead = 0x14;
constexpr UINT8 kWrite = 0x15;
constexpr UINT8 kHookPoint = 0x1F;
constexpr UINT32 kStartWriteRom = 3;

UINT8 StatusOf(const SIM_BIOS_LOG_ENTRY& Entry) { return UINT8(Entry.Out.Eax); }

bool IsBlockCall(const SIM_BIOS_LOG_ENTRY& Entry) {
  return Entry.Outcome == SIM_BIOS_SERVED && (Entry.SubFunction == kRead || Entry.SubFunction == kWrite);
}

// The CRC of the data the call staged in Direction; false without any.
bool StagedCrc(const SIM_BIOS_LOG_ENTRY& Entry, UINT8 Direction, UINT32* Crc) {
  for (UINT8 i = 0; i < Entry.StagedCount && i < SIM_BIOS_MAX_STAGED; i++) {
    if ((Entry.Staged[i].Which & SIM_BIOS_STAGED_OUT) == Direction) {
      *Crc = Entry.Staged[i].Crc32;
      return true;
    }
  }
  return false;
}

bool IsReadBack(const SIM_BIOS_LOG_ENTRY& Write, const SIM_BIOS_LOG_ENTRY& Read) {
  UINT32 written = 0;
  UINT32 read = 0;
  return Read.SubFunction == kRead && StatusOf(Read) == SIM_BIOS_STATUS_SUCCESS && Read.In.Edi == Write.In.Edi &&
         Read.In.Ecx == Write.In.Ecx && StagedCrc(Write, SIM_BIOS_STAGED_IN, &written) &&
         StagedCrc(Read, SIM_BIOS_STAGED_OUT, &read) && written == read;
}

// Marks the erase blocks [Address, Address + Length) touches.
void Touch(const SIM_FLASH& Flash, UINT32 Address, UINT32 Length, std::vector<bool>* Touched) {
  SIM_FLASH_BLOCK block;
  if (Length == 0 || !SimFlashFindBlock(&Flash, Address, &block)) {
    return;
  }
  const UINT64 end = UINT64(Address) + Length;
  while (true) {
    (*Touched)[block.Index] = true;
    const UINT64 next = UINT64(block.Address) + block.Size;
    if (next >= end || next > 0xFFFFFFFFull || !SimFlashFindBlock(&Flash, UINT32(next), &block)) {
      return;
    }
  }
}
}  // namespace

BlockCounts CountBlocks(const SIM_BIOS& Bios) {
  BlockCounts counts;
  std::vector<bool> touched(Bios.Flash.BlockCount, false);
  bool writing = false;
  for (UINTN i = 0; i < Bios.Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY& entry = *SimBiosLogEntry(&Bios.Log, i);
    if (entry.SubFunction == kHookPoint && entry.In.Ecx == kStartWriteRom) {
      writing = true;
    }
    if (!IsBlockCall(entry)) {
      continue;
    }
    if (writing) {
      Touch(Bios.Flash, entry.In.Edi, entry.In.Ecx, &touched);
    }
    if (entry.SubFunction != kWrite) {
      continue;
    }
    if (StatusOf(entry) == SIM_BIOS_STATUS_WRITE_SKIPPED) {
      counts.Skipped++;
      continue;
    }
    if (StatusOf(entry) != SIM_BIOS_STATUS_SUCCESS) {
      continue;
    }
    counts.Written++;
    for (UINTN j = i + 1; j < Bios.Log.Count; j++) {
      const SIM_BIOS_LOG_ENTRY& next = *SimBiosLogEntry(&Bios.Log, j);
      if (IsBlockCall(next)) {
        counts.Verified += IsReadBack(entry, next) ? 1 : 0;
        break;
      }
    }
  }
  if (writing) {
    for (bool t : touched) {
      counts.Reserved += t ? 0 : 1;
    }
  }
  return counts;
}

}  // namespace updsim
