// One handler per sub-function, registered by SimBiosRegisterStandardHandlers.
#pragma once
#include "sim/bios/handlers/StandardHandlers.h"

VOID SimBiosHandleHandshake(SIM_BIOS_CALL* Call);          // 10h
VOID SimBiosHandlePlatformInfo(SIM_BIOS_CALL* Call);       // 11h
VOID SimBiosHandlePlatformRomMap(SIM_BIOS_CALL* Call);     // 12h
VOID SimBiosHandleFlashPart(SIM_BIOS_CALL* Call);          // 13h
VOID SimBiosHandleDescriptorRegions(SIM_BIOS_CALL* Call);  // 17h
VOID SimBiosHandleAntiTheft(SIM_BIOS_CALL* Call);          // 1Ch
VOID SimBiosHandleWholeRomMap(SIM_BIOS_CALL* Call);        // 1Eh
VOID SimBiosHandleHookPoint(SIM_BIOS_CALL* Call);          // 1Fh

// 32h. A progress question with no update under way (no accepted start)
// answers this BIOS status code.
#define SIM_BIOS_ME_NOT_STARTED 0x8000u
VOID SimBiosHandleNativeMe(SIM_BIOS_CALL* Call);  // 32h
