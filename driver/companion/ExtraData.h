// The general 42h data write: one block of an extra data item (or of a
// PFAT image) handed to the BIOS.
#pragma once
#include "uefi/UefiBaseType.h"

// Action 0xEF: more blocks follow; 0: the last (or only) block.
BOOLEAN FuncTelux_42h(UINT8 Action, const UINT8* Data, UINT32 Length, UINT8 BlockNumber);

// One 42h write as the BIOS is given it: CL = Action, CH = BlockNumber,
// EDI = DataLength, ESI = the staged copy of Data.
struct EXTRA_DATA_WRITE_RECORD {
  UINT8 Action;
  UINT8 BlockNumber;
  UINT32 DataLength;
  const UINT8* Data;
};
// Stages the block and triggers with the [Others] attempts; Status gets the
// last status (0xFF when no attempt ran). FALSE unless it is 0.
BOOLEAN Telux_42h(const EXTRA_DATA_WRITE_RECORD* Record, UINT8* Status);
