// Pool memory as the driver uses it. Every allocation is zeroed
// boot-services pool (AllocateZeroPool of base/MemoryAllocation.h, NULL on
// failure); these release and grow such buffers through the pointer that
// holds them, so no caller keeps a stale pointer.
#pragma once
#include "uefi/UefiBaseType.h"

// Releases *Buffer when it is set and clears it.
VOID ReleaseMemory(VOID** Buffer);

// When Wanted is larger than *Size, replaces *Buffer by a new zeroed
// buffer of Wanted bytes (the old contents are not kept) and records
// Wanted in *Size. FALSE when that allocation fails; the buffer and size
// are then unchanged. A smaller or equal Wanted keeps the buffer: TRUE.
BOOLEAN GrowMemory(VOID** Buffer, UINTN* Size, UINTN Wanted);

template <typename T>
inline VOID ReleaseMemory(T** Buffer) {
  ReleaseMemory(reinterpret_cast<VOID**>(Buffer));
}

template <typename T>
inline BOOLEAN GrowMemory(T** Buffer, UINTN* Size, UINTN Wanted) {
  return GrowMemory(reinterpret_cast<VOID**>(Buffer), Size, Wanted);
}
