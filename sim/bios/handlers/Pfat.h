// The extra-data sub-functions (41h, 42h) and the factory-copy restore
// (49h), registered by SimBiosRegisterStandardHandlers. What they keep
// between calls is in SIM_BIOS.Companions (Pfat, FactoryCopyRestores).
#pragma once
#include "sim/bios/SimBios.h"

// 41h: ECX = 14-byte "$EDI" request, answered in place (52 bytes).
VOID SimBiosHandleExtraDataQuery(SIM_BIOS_CALL* Call);
// 42h: CL action, CH block number, EDI length, ESI data.
VOID SimBiosHandleExtraDataWrite(SIM_BIOS_CALL* Call);
// 49h: ECX = 16-byte "$RDI" request, answered in place.
VOID SimBiosHandleFactoryCopy(SIM_BIOS_CALL* Call);
