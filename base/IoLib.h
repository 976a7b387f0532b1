// Port I/O for product code. Ports are 16-bit; higher bits of Port are
// ignored.
#pragma once
#include "uefi/UefiBaseType.h"

UINT8 IoRead8(UINTN Port);
UINT16 IoRead16(UINTN Port);
UINT32 IoRead32(UINTN Port);
// Each write returns the value written.
UINT8 IoWrite8(UINTN Port, UINT8 Value);
UINT16 IoWrite16(UINTN Port, UINT16 Value);
UINT32 IoWrite32(UINTN Port, UINT32 Value);
