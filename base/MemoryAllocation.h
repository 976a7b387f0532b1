// Pool and page allocation through gBS, as boot-services data. Every
// allocator returns NULL on failure.
#pragma once
#include "uefi/UefiSpec.h"

VOID* AllocatePool(UINTN AllocationSize);
VOID* AllocateZeroPool(UINTN AllocationSize);
VOID* AllocateCopyPool(UINTN AllocationSize, const VOID* Buffer);
// A new zeroed buffer of NewSize holding the first min(OldSize, NewSize)
// bytes of OldBuffer, which is freed. On failure OldBuffer stays as it is.
// OldBuffer may be NULL.
VOID* ReallocatePool(UINTN OldSize, UINTN NewSize, VOID* OldBuffer);
// NULL is ignored.
VOID FreePool(VOID* Buffer);

// Pages wholly below MaxAddress (the last byte is at most MaxAddress),
// for buffers that the platform reads or writes with 32-bit addresses.
VOID* AllocatePagesBelow(UINTN Pages, UINT64 MaxAddress);
VOID FreePages(VOID* Buffer, UINTN Pages);
