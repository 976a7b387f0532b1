#include "driver/core/BytePattern.h"

#include "base/BaseMemory.h"

BOOLEAN FindBytePattern(const UINT8* Buffer, UINTN Length, const UINT8* Pattern, UINTN PatternLength, UINTN* Offset,
                        UINTN* FoundLength) {
  if (Offset != NULL) {
    *Offset = BYTE_PATTERN_NOT_FOUND;
  }
  if (Buffer == NULL || Pattern == NULL || Length < PatternLength) {
    return FALSE;
  }
  // Candidates are the places of the pattern's first byte, found a word at
  // a time; only those are compared in full.
  const UINTN lastStart = Length - PatternLength;
  UINTN i = 0;
  while (i <= lastStart) {
    if (PatternLength > 0) {
      const UINT8* hit = (const UINT8*)ScanMem8(Buffer + i, lastStart - i + 1, Pattern[0]);
      if (hit == NULL) {
        return FALSE;
      }
      i = (UINTN)(hit - Buffer);
    }
    if (CompareMem(Buffer + i, Pattern, PatternLength) == 0) {
      if (Offset != NULL) {
        *Offset = i;
      }
      if (FoundLength != NULL) {
        *FoundLength = PatternLength;
      }
      return TRUE;
    }
    i++;
  }
  return FALSE;
}
