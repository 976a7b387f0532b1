// The extra data items the simulated BIOS keeps: an item announced through
// 41h (type 4 to 0Ch, size in bytes) and received through 42h, in blocks
// numbered from 0 in order, the last one with action byte 0. Once whole
// it replaces the item of its type. Used by the 41h and 42h handlers.
#pragma once
#include "sim/bios/SimBios.h"

// The status the 41h announcement of an item is answered with: success
// (for size 0 with nothing to receive), or SIM_BIOS_STATUS_BUFFER_TOO_SMALL
// when the size is beyond what 42h can carry or more than the environment
// can store. Any item still arriving is given up.
UINT8 SimBiosAnnounceExtraData(SIM_BIOS* Bios, UINT8 Type, UINT32 Size);
// Any other 41h question: an item still arriving is given up.
VOID SimBiosEndExtraData(SIM_BIOS* Bios);
// Whether 42h data belongs to an announced item (also one that went wrong).
BOOLEAN SimBiosTakesExtraDataBlock(const SIM_BIOS* Bios);
// One 42h block of the item (CL action, CH block number): the status to
// answer. A block out of order, more bytes than announced, or a last block
// that leaves the item short give SIM_BIOS_STATUS_WRITE_FAILED, and every
// further block is refused until the next 41h.
UINT8 SimBiosTakeExtraDataBlock(SIM_BIOS* Bios, UINT8 Action, UINT8 Block, const UINT8* Data, UINT32 Length);

// The last whole item of Type; NULL (Length 0) while none arrived.
// SimBiosRelease gives their storage back.
const UINT8* SimBiosExtraDataItem(const SIM_BIOS* Bios, UINT8 Type, UINT32* Length);
