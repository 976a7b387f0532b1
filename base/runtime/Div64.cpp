#include "base/runtime/Div64.h"

namespace {
UINT64 Join(UINT32 hi, UINT32 lo) { return ((UINT64)hi << 32) | lo; }
UINT32 High(UINT64 v) { return (UINT32)(v >> 32); }
UINT64 Magnitude(INT64 v) { return v < 0 ? 0 - (UINT64)v : (UINT64)v; }
}  // namespace

UINT64 BaseRtDivModU64(UINT64 Dividend, UINT64 Divisor, UINT64* Remainder) {
  UINT32 nHi = High(Dividend), nLo = (UINT32)Dividend;
  UINT32 dHi = High(Divisor), dLo = (UINT32)Divisor;
  if (dHi == 0 && dLo == 0) {
    __builtin_trap();
  }
  if (nHi == 0 && dHi == 0) {
    *Remainder = nLo % dLo;
    return nLo / dLo;
  }
  // Restoring division, one quotient bit per step from the top. The partial
  // remainder stays below the divisor, so after the shift it needs at most
  // 65 bits: the carry out of rHi stands for the 65th.
  UINT32 qHi = 0, qLo = 0, rHi = 0, rLo = 0;
  for (UINT32 bit = 64; bit-- > 0;) {
    UINT32 carry = rHi >> 31;
    UINT32 next = bit >= 32 ? (nHi >> (bit - 32)) & 1 : (nLo >> bit) & 1;
    rHi = (rHi << 1) | (rLo >> 31);
    rLo = (rLo << 1) | next;
    if (carry != 0 || rHi > dHi || (rHi == dHi && rLo >= dLo)) {
      UINT32 borrow = rLo < dLo ? 1 : 0;
      rLo -= dLo;
      rHi -= dHi + borrow;
      if (bit >= 32) {
        qHi |= 1u << (bit - 32);
      } else {
        qLo |= 1u << bit;
      }
    }
  }
  *Remainder = Join(rHi, rLo);
  return Join(qHi, qLo);
}

UINT64 BaseRtDivU64(UINT64 Dividend, UINT64 Divisor) {
  UINT64 r;
  return BaseRtDivModU64(Dividend, Divisor, &r);
}

UINT64 BaseRtRemU64(UINT64 Dividend, UINT64 Divisor) {
  UINT64 r;
  BaseRtDivModU64(Dividend, Divisor, &r);
  return r;
}

INT64 BaseRtDivS64(INT64 Dividend, INT64 Divisor) {
  UINT64 q = BaseRtDivU64(Magnitude(Dividend), Magnitude(Divisor));
  return (INT64)((Dividend < 0) != (Divisor < 0) ? 0 - q : q);
}

INT64 BaseRtRemS64(INT64 Dividend, INT64 Divisor) {
  UINT64 r = BaseRtRemU64(Magnitude(Dividend), Magnitude(Divisor));
  return (INT64)(Dividend < 0 ? 0 - r : r);
}
