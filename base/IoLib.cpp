/*
 * Port reads and writes forward to the hardware layer with Port truncated to 16 bits; each write
 * hands back the value it wrote.
 */
#include "base/IoLib.h"

#include "hw/Hw.h"

UINT8 IoRead8(UINTN Port) { return HwIoRead8((UINT16)Port); }
UINT16 IoRead16(UINTN Port) { return HwIoRead16((UINT16)Port); }
UINT32 IoRead32(UINTN Port) { return HwIoRead32((UINT16)Port); }

UINT8 IoWrite8(UINTN Port, UINT8 Value) {
  HwIoWrite8((UINT16)Port, Value);
  return Value;
}

UINT16 IoWrite16(UINTN Port, UINT16 Value) {
  HwIoWrite16((UINT16)Port, Value);
  return Value;
}

UINT32 IoWrite32(UINTN Port, UINT32 Value) {
  HwIoWrite32((UINT16)Port, Value);
  return Value;
}
