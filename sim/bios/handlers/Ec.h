// 20h and 21h: the EC flash part behind the BIOS. 21h reports the part's
// size (one part by its size index, several as a "$ECINFO_" list); 20h
// writes a block of the EC image into the part at block index x length.
// What the EC does with the action byte lies outside the simulation: the
// call log keeps it.
#pragma once
#include "sim/bios/SimBios.h"

#define SIM_BIOS_EC_INFO_BLOCK_SIZE 52
// A write reaching past the EC part's end (or data out of reach) answers
// SIM_BIOS_STATUS_WRITE_FAILED and changes nothing.
VOID SimBiosHandleEcWrite(SIM_BIOS_CALL* Call);  // 20h
VOID SimBiosHandleEcInfo(SIM_BIOS_CALL* Call);   // 21h

// The EC part as the writes left it: Part holds *Size bytes (NULL and 0
// before the first accepted write; unwritten bytes are FFh).
const UINT8* SimBiosEcPart(const SIM_BIOS* Bios, UINT32* Size);
// Accepted 20h writes.
UINT32 SimBiosEcWrites(const SIM_BIOS* Bios);
