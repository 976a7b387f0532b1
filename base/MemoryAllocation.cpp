/*
 * Wraps gBS pool and page services. The zeroing, copying and resizing forms build on AllocatePool,
 * and FreePool and FreePages skip NULL.
 */
#include "base/MemoryAllocation.h"

#include "base/BaseMemory.h"
#include "base/UefiGlobals.h"

VOID* AllocatePool(UINTN AllocationSize) {
  VOID* buffer = NULL;
  if (gBS->AllocatePool(EfiBootServicesData, AllocationSize, &buffer) != EFI_SUCCESS) {
    return NULL;
  }
  return buffer;
}

VOID* AllocateZeroPool(UINTN AllocationSize) {
  VOID* buffer = AllocatePool(AllocationSize);
  return buffer == NULL ? NULL : ZeroMem(buffer, AllocationSize);
}

VOID* AllocateCopyPool(UINTN AllocationSize, const VOID* Buffer) {
  VOID* copy = AllocatePool(AllocationSize);
  return copy == NULL ? NULL : CopyMem(copy, Buffer, AllocationSize);
}

VOID* ReallocatePool(UINTN OldSize, UINTN NewSize, VOID* OldBuffer) {
  VOID* buffer = AllocateZeroPool(NewSize);
  if (buffer != NULL && OldBuffer != NULL) {
    // Only the smaller size is copied: growing from 16 to 32 bytes copies 16 and leaves the rest
    // zeroed, while shrinking to 8 copies 8.
    CopyMem(buffer, OldBuffer, OldSize < NewSize ? OldSize : NewSize);
    FreePool(OldBuffer);
  }
  return buffer;
}

VOID FreePool(VOID* Buffer) {
  if (Buffer != NULL) {
    gBS->FreePool(Buffer);
  }
}

VOID* AllocatePagesBelow(UINTN Pages, UINT64 MaxAddress) {
  // With AllocateMaxAddress, memory is in-out: it carries the highest allowed address in and the
  // allocated base out.
  EFI_PHYSICAL_ADDRESS memory = MaxAddress;
  if (Pages == 0 || gBS->AllocatePages(AllocateMaxAddress, EfiBootServicesData, Pages, &memory) != EFI_SUCCESS) {
    return NULL;
  }
  return (VOID*)(UINTN)memory;
}

VOID FreePages(VOID* Buffer, UINTN Pages) {
  if (Buffer != NULL && Pages != 0) {
    gBS->FreePages((EFI_PHYSICAL_ADDRESS)(UINTN)Buffer, Pages);
  }
}
