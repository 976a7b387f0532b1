// The checked read on TELUX 14h, and what it learns about the ME region.
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/smi/ReadWriteRom.h"

READ_WRITE_ROM_STATE gReadWriteRom;

VOID ResetReadWriteRom() { gReadWriteRom = READ_WRITE_ROM_STATE{}; }

// The read goes through a zeroed pool buffer of Length bytes, so bytes the BIOS leaves unfilled
// come back as zero. A NULL Destination still performs the read, which is enough to learn the ME
// lock.
BOOLEAN SMI_ReadRom(UINT32 Address, UINT32 Length, UINT8* Destination, UINT8* MeLocked) {
  const CHAR16* name = u"SMI_ReadRom";
  UINT8* buffer = (UINT8*)AllocateZeroPool(Length);
  if (buffer == NULL) {
    TraceExit(name, u"Allocate memory failed");
    return FALSE;
  }
  TELUX_14H_REQUEST request = {Address, Length};
  TELUX_14H_RESULT result = {0, 0, buffer};
  if (!Telux_14h(&request, &result)) {
    FreePool(buffer);
    TraceExit(name, u"TELUX 14h failed");
    return FALSE;
  }
  // Sticky: only this sets it, and only ResetReadWriteRom clears it, so later successful reads do
  // not undo it.
  if (result.MeLocked != 0) {
    gReadWriteRom.MeReadLocked = TRUE;
  }
  if (MeLocked != NULL) {
    *MeLocked = result.MeLocked;
  }
  if (Destination != NULL) {
    CopyMem(Destination, buffer, Length);
  }
  FreePool(buffer);
  return TRUE;
}

UINT8 WasMeReadLocked() { return gReadWriteRom.MeReadLocked ? 1 : 0; }
