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
  for (UINTN i = 0; i <= Length - PatternLength; i++) {
    if (CompareMem(Buffer + i, Pattern, PatternLength) == 0) {
      if (Offset != NULL) {
        *Offset = i;
      }
      if (FoundLength != NULL) {
        *FoundLength = PatternLength;
      }
      return TRUE;
    }
  }
  return FALSE;
}
