/*
 * Keeps the image handle, the system table and its boot and runtime service tables in globals that
 * stay NULL until UefiLibInitialize fills them.
 */
#include "base/UefiGlobals.h"

EFI_SYSTEM_TABLE* gST = NULL;
EFI_BOOT_SERVICES* gBS = NULL;
EFI_RUNTIME_SERVICES* gRT = NULL;
EFI_HANDLE gImageHandle = NULL;

VOID UefiLibInitialize(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  gImageHandle = ImageHandle;
  gST = SystemTable;
  gBS = SystemTable->BootServices;
  gRT = SystemTable->RuntimeServices;
}
