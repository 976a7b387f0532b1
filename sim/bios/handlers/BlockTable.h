// The block table through which 48h and 4Ch hand the BIOS a whole file in
// place: u32 block count (1 to 512), u32 0, then per block u64 length and
// u64 physical address.
#pragma once
#include "sim/bios/SimBios.h"

#define SIM_BIOS_BLOCK_TABLE_SIZE 8200u
#define SIM_BIOS_BLOCK_TABLE_MAX_BLOCKS 512u

// The Length bytes Table describes, copied into one environment buffer
// that the caller frees, or NULL after answering: BadTable for a table
// that does not describe exactly Length bytes in 1 to 512 blocks, EFh for
// a block out of reach or no memory.
UINT8* SimBiosGatherBlockTable(SIM_BIOS_CALL* Call, const UINT8* Table, UINT32 Length, UINT8 BadTable);
