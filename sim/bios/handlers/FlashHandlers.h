// The flash sub-functions over the flash model: 14h reads a range of the
// ROM, 15h erases and programs it, 1Bh takes chunks of a new image for the
// model-check exchange. 14h and 15h decide themselves what an injected
// status means: 2Ah from a fault refuses a read with nothing filled, 29h
// skips a write, any other status is answered with nothing done.
//
// The ME region is locked when a locked range of the flash part overlaps
// the ME region (type 02h) of the current descriptor regions: a read that
// touches such bytes is answered 2Ah, with everything else it covers
// filled and the locked ME bytes zero. Locked ranges elsewhere read
// normally; a write touching any locked range is refused with 25h.
#pragma once
#include "sim/bios/SimBios.h"

#define SIM_BIOS_STATUS_CANNOT_SKIP_MODEL_CHECK 0x27
#define SIM_BIOS_DESCRIPTOR_REGION_ME 0x02

// 14h: ECX byte count, EDI ROM address, ESI buffer. 24h for a range
// outside the ROM or an unreachable buffer.
VOID SimBiosHandleReadRom(SIM_BIOS_CALL* Call);
// 15h: ECX byte count, EDI ROM address, ESI data. Every erase block the
// range touches is erased and programmed, bytes of those blocks outside
// the range kept. 25h for a range outside the ROM, an unreachable buffer
// or a locked block; nothing is changed then. A secure platform refuses
// every write with 01h outside the capsule phase (SecureCapsule.h).
VOID SimBiosHandleWriteRom(SIM_BIOS_CALL* Call);
// What 15h does to a range: 0, or 25h/26h with the blocks from the one
// that failed on unchanged. Also the write behind a verified PFAT block.
// A power cut that bites at one of its blocks tears it and stops there.
UINT8 SimBiosWriteFlashRange(SIM_BIOS* Bios, UINT32 Address, const UINT8* Data, UINT32 Length);
// 1Bh: ECX data length, EDI the caller's value, ESI data. Allows the
// update at the first chunk; 27h when the data cannot be reached. An
// injected status is answered for a chunk the BIOS has seen and logged.
VOID SimBiosHandleSkipModelCheck(SIM_BIOS_CALL* Call);

VOID SimBiosRegisterFlashHandlers(SIM_BIOS* Bios);
