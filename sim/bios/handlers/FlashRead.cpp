// 14h: a range of the ROM into the caller's buffer, with the locked ME
// region kept back.
#include "base/BaseMemory.h"
#include "sim/bios/handlers/FlashHandlers.h"
#include "sim/bios/handlers/Reply.h"

namespace {

// The overlap of [Start, Start + Length) with [OtherStart, OtherStart +
// OtherLength), narrowing the first range; FALSE when they do not meet.
BOOLEAN Narrow(UINT64* Start, UINT64* Length, UINT64 OtherStart, UINT64 OtherLength) {
  UINT64 first = *Start > OtherStart ? *Start : OtherStart;
  UINT64 end = *Start + *Length < OtherStart + OtherLength ? *Start + *Length : OtherStart + OtherLength;
  if (first >= end) {
    return FALSE;
  }
  *Start = first;
  *Length = end - first;
  return TRUE;
}

// Zeroes the bytes of the read that lie in a locked range inside the ME
// region; TRUE when there were any.
BOOLEAN HideLockedMe(const SIM_BIOS* Bios, UINT32 Address, UINT8* Buffer, UINT32 Length) {
  const SIM_BIOS_PROFILE* profile = &Bios->Profile;
  const UINT32 romBase = SimBiosProfileRomBase(profile);
  const SIM_BIOS_MAP* regions = &profile->CurrentRegions;
  BOOLEAN hidden = FALSE;
  for (UINT32 r = 0; r < regions->Count && r < SIM_BIOS_MAX_MAP_ENTRIES; r++) {
    const SIM_BIOS_MAP_ENTRY* region = &regions->Entries[r];
    if (region->Type != SIM_BIOS_DESCRIPTOR_REGION_ME) {
      continue;
    }
    for (UINT32 l = 0; l < profile->LockedRangeCount && l < SIM_BIOS_MAX_LOCKED_RANGES; l++) {
      UINT64 start = Address;
      UINT64 length = Length;
      if (Narrow(&start, &length, (UINT64)romBase + region->Start, region->Size) &&
          Narrow(&start, &length, profile->LockedRanges[l].Address, profile->LockedRanges[l].Length)) {
        ZeroMem(Buffer + (start - Address), (UINTN)length);
        hidden = TRUE;
      }
    }
  }
  return hidden;
}

}  // namespace

VOID SimBiosHandleReadRom(SIM_BIOS_CALL* Call) {
  UINT8 fault = 0;
  if (SimBiosCheckFault(Call, &fault)) {
    SimBiosSetStatus(Call, fault);
    return;
  }
  const UINT32 address = Call->In.Edi;
  SIM_BIOS_BUFFER buffer = {SIM_BIOS_STAGED_ESI, Call->In.Ecx, NULL};
  if (!SimBiosMapBuffers(Call, &buffer, 1, SIM_BIOS_STATUS_READ_FAILED)) {
    return;
  }
  if (SimFlashRead(&Call->Bios->Flash, address, buffer.Bytes, buffer.Length) != SIM_FLASH_OK) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_READ_FAILED);
    return;
  }
  BOOLEAN meLocked = HideLockedMe(Call->Bios, address, buffer.Bytes, buffer.Length);
  SimBiosLogBuffer(Call, &buffer, SIM_BIOS_STAGED_OUT);
  SimBiosSetStatus(Call, meLocked ? SIM_BIOS_STATUS_ME_LOCKED : SIM_BIOS_STATUS_SUCCESS);
}
