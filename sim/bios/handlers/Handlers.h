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
