// updengine's entry point and unload function.
#pragma once
#include "uefi/Uefi.h"

// The marker and identification block that the secure-capsule analysis
// looks for in candidate files: a capsule holding these 20 bytes carries a
// copy of this driver.
#define DRIVER_MARKER_LENGTH 16
#define DRIVER_IDENTIFICATION_LENGTH 20

struct DRIVER_IDENTIFICATION {
  CHAR8 Marker[DRIVER_MARKER_LENGTH];
  UINT8 Block[DRIVER_IDENTIFICATION_LENGTH];
};

extern DRIVER_IDENTIFICATION gDriverIdentification;

// TRUE when the file (Length bytes) holds the identification block, so
// carries a copy of this driver: a secure capsule.
BOOLEAN CarriesDriverIdentification(const UINT8* File, UINTN Length);

struct DRIVER_CORE_STATE {
  EFI_HANDLE ImageHandle = nullptr;
  BOOLEAN InstalledNamedFunctions = FALSE;
};

extern DRIVER_CORE_STATE gDriverCore;

extern "C" EFI_STATUS EFIAPI UpdEngineEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS EFIAPI UpdEngineUnload(EFI_HANDLE ImageHandle);

// The protocol instances the entry point installs.
extern const struct NAMED_FUNCTION_PROTOCOL gNamedFunctionProtocol;
extern EFI_COMPONENT_NAME_PROTOCOL gDriverComponentName;
