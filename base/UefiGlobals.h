// The firmware tables every image reaches through, set once at entry.
#pragma once
#include "uefi/UefiSpec.h"

extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;
extern EFI_HANDLE gImageHandle;

// The first call of every image's entry point.
VOID UefiLibInitialize(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
