// 64-bit division built from 32-bit operations only, so that the compiler
// helpers of the IA-32 images (MsvcDivide.cpp) can use it without calling
// themselves. Built on the host too, where tests hold it against native
// division. Quotients truncate toward zero; a remainder has the sign of
// the dividend. A zero divisor traps.
#pragma once
#include "uefi/UefiBaseType.h"

extern "C" {
UINT64 BaseRtDivModU64(UINT64 Dividend, UINT64 Divisor, UINT64* Remainder);
UINT64 BaseRtDivU64(UINT64 Dividend, UINT64 Divisor);
UINT64 BaseRtRemU64(UINT64 Dividend, UINT64 Divisor);
INT64 BaseRtDivS64(INT64 Dividend, INT64 Divisor);
INT64 BaseRtRemS64(INT64 Dividend, INT64 Divisor);
}
