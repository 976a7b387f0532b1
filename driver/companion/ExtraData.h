// The general 42h data write: one block of an extra data item (or of a
// PFAT image) handed to the BIOS.
#pragma once
#include "uefi/UefiBaseType.h"

// Action 0xEF: more blocks follow; 0: the last (or only) block.
BOOLEAN FuncTelux_42h(UINT8 Action, const UINT8* Data, UINT32 Length, UINT8 BlockNumber);
