#include "base/BaseMemory.h"

// The builtins become calls to memmove/memset: libc on the host, the
// image runtime (base/runtime) in the IA-32 flavours.
VOID* CopyMem(VOID* Destination, const VOID* Source, UINTN Length) {
  return Length == 0 ? Destination : __builtin_memmove(Destination, Source, Length);
}

VOID* SetMem(VOID* Buffer, UINTN Length, UINT8 Value) {
  return Length == 0 ? Buffer : __builtin_memset(Buffer, Value, Length);
}

VOID* ZeroMem(VOID* Buffer, UINTN Length) { return SetMem(Buffer, Length, 0); }

VOID* SetMem16(VOID* Buffer, UINTN Length, UINT16 Value) {
  UINT16* p = (UINT16*)Buffer;
  for (UINTN i = 0; i < Length / sizeof(UINT16); i++) {
    p[i] = Value;
  }
  return Buffer;
}

INTN CompareMem(const VOID* First, const VOID* Second, UINTN Length) {
  const UINT8* a = (const UINT8*)First;
  const UINT8* b = (const UINT8*)Second;
  for (UINTN i = 0; i < Length; i++) {
    if (a[i] != b[i]) {
      return (INTN)a[i] - (INTN)b[i];
    }
  }
  return 0;
}

namespace {
const UINTN kWord = sizeof(UINTN);
const UINTN kLowBits = (UINTN)-1 / 0xFF;  // 0x01 in every byte
const UINTN kHighBits = kLowBits << 7;    // 0x80 in every byte

// Non-zero exactly when some byte of Word is 0: a byte borrows into its
// top bit only when it was 0 (or when a lower byte was 0 and borrowed).
inline UINTN HasZeroByte(UINTN Word) { return (Word - kLowBits) & ~Word & kHighBits; }
}  // namespace

VOID* ScanMem8(const VOID* Buffer, UINTN Length, UINT8 Value) {
  const UINT8* p = (const UINT8*)Buffer;
  const UINT8* end = p + Length;
  while (p < end && ((UINTN)p & (kWord - 1)) != 0) {
    if (*p == Value) {
      return (VOID*)p;
    }
    p++;
  }
  // Whole aligned words only, so no read leaves the buffer. A word whose
  // XOR with Value in every byte has a zero byte holds a match; the byte
  // loop below finds it.
  const UINTN repeated = kLowBits * Value;
  while ((UINTN)(end - p) >= 2 * kWord) {
    const UINTN first = ((const UINTN*)p)[0] ^ repeated;
    const UINTN second = ((const UINTN*)p)[1] ^ repeated;
    if ((HasZeroByte(first) | HasZeroByte(second)) != 0) {
      break;
    }
    p += 2 * kWord;
  }
  while (p < end) {
    if (*p == Value) {
      return (VOID*)p;
    }
    p++;
  }
  return NULL;
}
