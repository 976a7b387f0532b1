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
