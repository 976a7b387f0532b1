#include "driver/core/TextCompare.h"

#include "driver/core/TextChars.h"

namespace {
template <typename CharT>
BOOLEAN Compare(UINTN Mode, const CharT* First, const CharT* Second, UINTN Count) {
  if (First == NULL || Second == NULL) {
    return FALSE;
  }
  if (Count == TEXT_WHOLE) {
    UINTN length = textchars::Length(First);
    if (length != textchars::Length(Second)) {
      return FALSE;
    }
    Count = length;
  }
  for (UINTN i = 0; i < Count; i++) {
    CharT a = First[i];
    CharT b = Second[i];
    if (Mode != TEXT_COMPARE_EXACT) {
      a = textchars::ToLower(a);
      b = textchars::ToLower(b);
    }
    if (a != b) {
      return FALSE;
    }
    // Past a shared terminator there is nothing left to compare.
    if (a == 0) {
      return TRUE;
    }
  }
  return TRUE;
}
}  // namespace

BOOLEAN CompareText(UINTN Mode, const CHAR16* First, const CHAR16* Second, UINTN Count) {
  return Compare(Mode, First, Second, Count);
}

BOOLEAN CompareAscii(UINTN Mode, const CHAR8* First, const CHAR8* Second, UINTN Count) {
  // Bytes 0x80-0xFF have no case; as unsigned values they never fall in A-Z.
  return Compare(Mode, (const UINT8*)First, (const UINT8*)Second, Count);
}
