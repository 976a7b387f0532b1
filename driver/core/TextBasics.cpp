/*
 * Implements the small text helpers; the case changes share ChangeEach, which applies one
 * character mapping to every character up to the terminator.
 */
#include "driver/core/TextBasics.h"

#include "base/BaseMemory.h"
#include "driver/core/TextChars.h"

namespace {
template <typename CharT, typename Change>
VOID ChangeEach(CharT* Text, Change Apply) {
  if (Text == NULL) {
    return;
  }
  for (; *Text != 0; Text++) {
    *Text = Apply(*Text);
  }
}
}  // namespace

BOOLEAN IsEmptyText(const CHAR16* Text) { return Text == NULL || Text[0] == 0; }

BOOLEAN IsEmptyAscii(const CHAR8* Text) { return Text == NULL || Text[0] == 0; }

VOID LowerText(CHAR16* Text) { ChangeEach(Text, textchars::ToLower<CHAR16>); }

VOID LowerAscii(CHAR8* Text) { ChangeEach(Text, textchars::ToLower<CHAR8>); }

VOID UpperAscii(CHAR8* Text) { ChangeEach(Text, textchars::ToUpper<CHAR8>); }

CHAR8* TextToAscii(const CHAR16* Source, CHAR8* Destination) {
  if (Source == NULL || Destination == NULL) {
    return NULL;
  }
  UINTN n = 0;
  while (n < TEXT_TO_ASCII_MAX && Source[n] != 0) {
    // Only the low byte survives: u'\x0141' becomes 0x41.
    Destination[n] = (CHAR8)(Source[n] & 0xFF);
    n++;
  }
  Destination[n] = 0;
  return Destination + n;
}

UINTN CopyAsciiBounded(CHAR8* Destination, const CHAR8* Source, UINTN Count) {
  if (Destination == NULL || Source == NULL) {
    return 0;
  }
  UINTN n = 0;
  // Source "abc" with Count 10 copies four bytes and returns 3; with Count 3 it copies "abc"
  // without a terminator and also returns 3.
  while (n < Count) {
    Destination[n] = Source[n];
    if (Source[n] == 0) {
      break;
    }
    n++;
  }
  return n;
}

VOID TrimAsciiChar(CHAR8* Text, CHAR8 Char) {
  if (Text == NULL || Char == 0) {
    return;
  }
  UINTN start = 0;
  while (Text[start] == Char) {
    start++;
  }
  // For "--ab--" and '-', start is 2 and end is 4, so "ab" is moved to the front and terminated.
  UINTN end = start + textchars::Length(Text + start);
  while (end > start && Text[end - 1] == Char) {
    end--;
  }
  CopyMem(Text, Text + start, end - start);
  Text[end - start] = 0;
}

BOOLEAN BaseFileName(const CHAR16* Path, CHAR16* Name, UINTN NameCapacity) {
  if (Path == NULL || Name == NULL) {
    return FALSE;
  }
  const CHAR16* start = Path;
  // start ends up past the last backslash, so "\EFI\tool.v2.efi" leaves "tool.v2.efi", which is
  // cut below to "tool".
  for (const CHAR16* p = Path; *p != 0; p++) {
    if (*p == u'\\') {
      start = p + 1;
    }
  }
  UINTN length = 0;
  while (start[length] != 0 && start[length] != u'.') {
    length++;
  }
  // The name needs one more character for the terminator.
  if (length >= NameCapacity) {
    return FALSE;
  }
  CopyMem(Name, start, length * sizeof(CHAR16));
  Name[length] = 0;
  return TRUE;
}
