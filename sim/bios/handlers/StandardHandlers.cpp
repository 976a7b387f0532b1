/*
 * Registers each sub-function of the table with the core, passing no context, then adds the flash
 * and permission groups. The query helpers read only the call log: SimBiosNextAccepted walks it
 * with a caller-held cursor, and SimBiosHookPoints uses that walk to recover the accepted 1Fh
 * numbers in order.
 */
#include "sim/bios/handlers/StandardHandlers.h"

#include "sim/bios/handlers/Completion.h"
#include "sim/bios/handlers/Ec.h"
#include "sim/bios/handlers/FlashHandlers.h"
#include "sim/bios/handlers/Handlers.h"
#include "sim/bios/handlers/Permission.h"
#include "sim/bios/handlers/Pfat.h"
#include "sim/bios/handlers/Rbu.h"
#include "sim/bios/handlers/SecureCapsule.h"

namespace {

// Shared by the table and SimBiosHookPoints, so both name the same sub-function.
const UINT8 kHookPoint = 0x1F;

struct STANDARD_HANDLER {
  UINT8 SubFunction;
  SIM_BIOS_HANDLER Handler;
};

const STANDARD_HANDLER kStandardHandlers[] = {
    {0x10, SimBiosHandleHandshake},      {0x11, SimBiosHandlePlatformInfo},
    {0x12, SimBiosHandlePlatformRomMap}, {0x13, SimBiosHandleFlashPart},
    {0x17, SimBiosHandleDescriptorRegions}, {0x1C, SimBiosHandleAntiTheft},
    {0x1E, SimBiosHandleWholeRomMap},    {kHookPoint, SimBiosHandleHookPoint},
    {0x16, SimBiosHandleCompletion},
    {0x20, SimBiosHandleEcWrite},        {0x21, SimBiosHandleEcInfo},
    {0x32, SimBiosHandleNativeMe},
    {0x41, SimBiosHandleExtraDataQuery}, {0x42, SimBiosHandleExtraDataWrite},
    {0x48, SimBiosHandleSecureCapsule},   {0x49, SimBiosHandleFactoryCopy},
    {0x4C, SimBiosHandleRbu},
};

}  // namespace

VOID SimBiosRegisterStandardHandlers(SIM_BIOS* Bios) {
  for (const STANDARD_HANDLER& entry : kStandardHandlers) {
    SimBiosRegisterHandler(Bios, entry.SubFunction, entry.Handler, NULL, 0);
  }
  SimBiosRegisterFlashHandlers(Bios);
  SimBiosRegisterPermissionHandlers(Bios);
}

const SIM_BIOS_LOG_ENTRY* SimBiosNextAccepted(const SIM_BIOS* Bios, UINT8 SubFunction, UINTN* Cursor) {
  while (*Cursor < Bios->Log.Count) {
    // The cursor moves past every entry examined, including the one returned, so the next call
    // resumes after it.
    const SIM_BIOS_LOG_ENTRY* entry = SimBiosLogEntry(&Bios->Log, (*Cursor)++);
    if (entry->SubFunction == SubFunction && entry->Outcome == SIM_BIOS_SERVED &&
        (UINT8)entry->Out.Eax == SIM_BIOS_STATUS_SUCCESS) {
      return entry;
    }
  }
  return NULL;
}

UINT32 SimBiosHookPoints(const SIM_BIOS* Bios, UINT32* Numbers, UINT32 Capacity) {
  UINT32 count = 0;
  UINTN cursor = 0;
  while (const SIM_BIOS_LOG_ENTRY* entry = SimBiosNextAccepted(Bios, kHookPoint, &cursor)) {
    // Counting continues past Capacity so the caller learns the full number. Example: Capacity 2
    // and three accepted calls store two numbers and return 3.
    if (count < Capacity) {
      Numbers[count] = entry->In.Ecx;
    }
    count++;
  }
  return count;
}
