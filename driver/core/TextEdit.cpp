/*
 * Implements the text edits: ReplaceAllAscii counts the matches to size its result exactly before
 * building it, and CenterLines measures every line before allocating one fixed-width row per
 * non-empty line.
 */
#include "driver/core/TextEdit.h"

#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/core/TextChars.h"

namespace {
BOOLEAN IsLineBreak(CHAR16 c) { return c == u'\r' || c == u'\n'; }

UINTN LineLength(const CHAR16* Line) {
  UINTN n = 0;
  while (Line[n] != 0 && !IsLineBreak(Line[n])) {
    n++;
  }
  return n;
}
}  // namespace

UINTN ReplaceAllAscii(CHAR8** Text, const CHAR8* Pattern, const CHAR8* Replacement) {
  if (Text == NULL || *Text == NULL || Pattern == NULL || Pattern[0] == 0 || Replacement == NULL) {
    return 0;
  }
  CHAR8* old = *Text;
  UINTN oldLength = textchars::Length(old);
  UINTN patternLength = textchars::Length(Pattern);
  UINTN replacementLength = textchars::Length(Replacement);

  UINTN count = 0;
  // A match skips its whole length, so "aaa" with pattern "aa" counts one occurrence, not two.
  for (UINTN i = 0; i + patternLength <= oldLength;) {
    if (CompareMem(old + i, Pattern, patternLength) == 0) {
      count++;
      i += patternLength;
    } else {
      i++;
    }
  }
  if (count == 0) {
    return 0;
  }

  // Replacing "aa" by "xyz" in "aaa" gives 3 - 2 + 3 = 4 characters.
  UINTN newLength = oldLength - count * patternLength + count * replacementLength;
  CHAR8* built = (CHAR8*)AllocateZeroPool(newLength + 1);
  if (built == NULL) {
    return 0;
  }
  UINTN out = 0;
  for (UINTN i = 0; i < oldLength;) {
    // This finds the same positions the counting pass found, since both skip past each match.
    if (i + patternLength <= oldLength && CompareMem(old + i, Pattern, patternLength) == 0) {
      CopyMem(built + out, Replacement, replacementLength);
      out += replacementLength;
      i += patternLength;
    } else {
      built[out++] = old[i++];
    }
  }

  if (newLength > oldLength) {
    *Text = built;
  } else {
    CopyMem(old, built, newLength + 1);
    FreePool(built);
  }
  return count;
}

CHAR16* CenterLines(UINTN Width, CHAR16* Text) {
  if (Text == NULL || Width == 0) {
    return NULL;
  }
  UINTN lines = 0;
  for (CHAR16* p = Text; *p != 0;) {
    UINTN length = LineLength(p);
    if (length == 0) {
      p++;
      continue;
    }
    // A line of Width characters or more would leave no room for the row's line feed in the last
    // column.
    if (length >= Width) {
      return NULL;
    }
    lines++;
    p += length;
  }
  // Rejects a line count and width whose (Width * lines + 1) characters would overflow the
  // allocation's byte size.
  if (lines != 0 && Width > ((UINTN)-1 / sizeof(CHAR16) - 1) / lines) {
    return NULL;
  }
  CHAR16* result = (CHAR16*)AllocateZeroPool((Width * lines + 1) * sizeof(CHAR16));
  if (result == NULL) {
    return NULL;
  }

  CHAR16* row = result;
  for (CHAR16* p = Text; *p != 0;) {
    UINTN length = LineLength(p);
    if (length == 0) {
      *p++ = 0;
      continue;
    }
    SetMem16(row, Width * sizeof(CHAR16), u' ');
    // Width 10 and "abcd" put the line at columns 3 to 6 and the line feed at column 9.
    CopyMem(row + (Width - length) / 2, p, length * sizeof(CHAR16));
    row[Width - 1] = u'\n';
    row += Width;
    p += length;
    if (*p != 0) {
      *p++ = 0;
    }
  }
  return result;
}
