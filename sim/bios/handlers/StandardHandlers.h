// The sub-functions of the BIOS handshake and of the ROM layout, answered
// from the profile with the request and reply layouts the driver uses:
// 10h handshake, 11h platform information, 12h platform ROM map, 13h
// flash-part information, 17h flash-descriptor region maps, 1Ch
// anti-theft state, 1Eh whole ROM map and 1Fh hook-point notices.
#pragma once
#include "sim/bios/SimBios.h"

// What these sub-functions answer besides the core's statuses.
#define SIM_BIOS_STATUS_UNKNOWN_ROM_MAP 0x22     // 12h buffers out of reach
#define SIM_BIOS_STATUS_UNKNOWN_FLASH_PART 0x23  // 13h buffers out of reach
// A request block or register that is not what the sub-function takes is
// answered SIM_BIOS_STATUS_NOT_SUPPORTED, as is an unreachable buffer of
// 10h, 11h, 17h or 1Eh.

VOID SimBiosRegisterStandardHandlers(SIM_BIOS* Bios);

// The next entry of the call log from *Cursor on (start at 0) that is a
// SubFunction call the BIOS served with status 0; NULL after the last.
const SIM_BIOS_LOG_ENTRY* SimBiosNextAccepted(const SIM_BIOS* Bios, UINT8 SubFunction, UINTN* Cursor);

// The hook-point numbers that 1Fh calls announced and the BIOS accepted,
// in the order they came, read from the call log. Stores the first
// Capacity of them in Numbers and returns how many there are.
UINT32 SimBiosHookPoints(const SIM_BIOS* Bios, UINT32* Numbers, UINT32 Capacity);
