// What the simulated BIOS needs from whoever hosts it: the host UEFI
// environment on Linux, or simbios.efi inside real firmware.
#pragma once
#include "uefi/UefiBaseType.h"

struct SIM_BIOS_ENVIRONMENT {
  VOID* Context;
  // The bytes at a 32-bit physical address, or NULL when any of the Length
  // bytes lies outside memory the BIOS may touch.
  UINT8* (*Translate)(VOID* Context, UINT32 Address, UINT32 Length);
  // Storage for the call log; Allocate returns NULL when memory is short.
  VOID* (*Allocate)(VOID* Context, UINTN Size);
  VOID (*Free)(VOID* Context, VOID* Buffer);
  // Reports a broken set-up or a broken handler and does not return.
  VOID (*Fatal)(VOID* Context, const CHAR8* Message);
  // Optional: TRUE when Capsule (Length bytes) carries a valid signature
  // by the certificate the platform trusts. NULL: the platform trusts no
  // certificate and every capsule it verifies is refused.
  BOOLEAN (*VerifyCapsule)(VOID* Context, const UINT8* Capsule, UINT32 Length);
};

// Every member filled that must be (VerifyCapsule may be NULL).
BOOLEAN SimBiosEnvironmentIsComplete(const SIM_BIOS_ENVIRONMENT* Environment);

// Reports through the environment and stops, even if the environment's
// Fatal comes back.
[[noreturn]] VOID SimBiosFatal(const SIM_BIOS_ENVIRONMENT* Environment, const CHAR8* Message);
