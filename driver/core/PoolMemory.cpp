/*
 * Releases and replaces pool buffers through the holder's pointer, which is cleared or updated so
 * no freed address remains.
 */
#include "driver/core/PoolMemory.h"

#include "base/MemoryAllocation.h"

VOID ReleaseMemory(VOID** Buffer) {
  if (Buffer != NULL && *Buffer != NULL) {
    FreePool(*Buffer);
    *Buffer = NULL;
  }
}

BOOLEAN GrowMemory(VOID** Buffer, UINTN* Size, UINTN Wanted) {
  if (Buffer == NULL || Size == NULL) {
    return FALSE;
  }
  if (Wanted <= *Size) {
    return TRUE;
  }
  VOID* grown = AllocateZeroPool(Wanted);
  if (grown == NULL) {
    return FALSE;
  }
  // Freed only once the replacement exists.
  ReleaseMemory(Buffer);
  *Buffer = grown;
  *Size = Wanted;
  return TRUE;
}
