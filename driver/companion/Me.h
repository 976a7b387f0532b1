// The ME update: natively through the BIOS (32h), or by the OEM's Intel
// tool run through the host's shell-execute callback.
#pragma once
#include "uefi/UefiBaseType.h"

// OemId: 16 bytes or NULL. PauseOnError: wait for a key after a failure.
BOOLEAN UpdateNativeMe(const UINT8* Image, UINT32 Size, const UINT8* OemId, BOOLEAN PauseOnError);
// [UpdateOEMME] MEFileName set: runs the Intel tool; empty: nothing to do.
BOOLEAN UpdateOemMe();
