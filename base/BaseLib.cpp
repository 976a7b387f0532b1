/*
 * Thin 64-bit helpers over the compiler's own divide, modulo, multiply and shift operators, plus a
 * time-stamp counter read passed to the hardware layer.
 */
#include "base/BaseLib.h"

#include "hw/Hw.h"

UINT64 DivU64x32(UINT64 Dividend, UINT32 Divisor) { return Dividend / Divisor; }

UINT64 DivU64x32Remainder(UINT64 Dividend, UINT32 Divisor, UINT32* Remainder) {
  if (Remainder != NULL) {
    *Remainder = (UINT32)(Dividend % Divisor);
  }
  return Dividend / Divisor;
}

UINT32 ModU64x32(UINT64 Dividend, UINT32 Divisor) { return (UINT32)(Dividend % Divisor); }

UINT64 MultU64x32(UINT64 Multiplicand, UINT32 Multiplier) { return Multiplicand * Multiplier; }

// Shifting a 64-bit value by 64 or more is undefined in C++, so the guard returns 0 instead.
UINT64 LShiftU64(UINT64 Operand, UINTN Count) { return Count < 64 ? Operand << Count : 0; }

UINT64 RShiftU64(UINT64 Operand, UINTN Count) { return Count < 64 ? Operand >> Count : 0; }

UINT64 AsmReadTsc() { return HwReadTsc(); }
