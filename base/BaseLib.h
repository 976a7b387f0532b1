// 64-bit arithmetic and the time-stamp counter.
#pragma once
#include "uefi/UefiBaseType.h"

// A zero divisor is a programming fault and traps, as the CPU's divide does.
UINT64 DivU64x32(UINT64 Dividend, UINT32 Divisor);
// Remainder may be NULL.
UINT64 DivU64x32Remainder(UINT64 Dividend, UINT32 Divisor, UINT32* Remainder);
UINT32 ModU64x32(UINT64 Dividend, UINT32 Divisor);
UINT64 MultU64x32(UINT64 Multiplicand, UINT32 Multiplier);
// A count of 64 or more shifts every bit out and gives 0.
UINT64 LShiftU64(UINT64 Operand, UINTN Count);
UINT64 RShiftU64(UINT64 Operand, UINTN Count);
UINT64 AsmReadTsc();
