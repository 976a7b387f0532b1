// What the simulated BIOS needs from the firmware it runs in: IA-32 UEFI
// maps memory one to one, so a 32-bit physical address is the pointer;
// storage comes from boot-services pool; a fatal error ends the run.
#pragma once
#include "sim/bios/Environment.h"

// TRUE when the Length bytes at Address neither wrap nor reach the top of
// the 4 GiB space, and Address is not 0.
BOOLEAN SimEfiRangeIsAddressable(UINT32 Address, UINT32 Length);

VOID SimEfiFirmwareEnvironment(SIM_BIOS_ENVIRONMENT* Environment);
