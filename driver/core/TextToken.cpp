/*
 * One template does each job for both character widths; the three driver-wide cursors live in
 * gTextTokens, so each routine resumes where its last call stopped.
 */
#include "driver/core/TextToken.h"

#include "base/BaseMemory.h"
#include "driver/core/TextChars.h"

TEXT_TOKEN_STATE gTextTokens;

VOID ResetTextTokens() { gTextTokens = TEXT_TOKEN_STATE{}; }

namespace {
template <typename CharT>
CharT* Tokenise(CharT* Text, const CharT* Delimiters, CharT** Cursor) {
  // With no Text and a cursor never set, there is nothing to continue, and the result is NULL.
  CharT* p = Text != NULL ? Text : *Cursor;
  if (p == NULL) {
    return NULL;
  }
  while (*p != 0 && textchars::Contains(Delimiters, *p)) {
    p++;
  }
  // Leaving the cursor on the terminator makes every later continuing call return NULL too.
  if (*p == 0) {
    *Cursor = p;
    return NULL;
  }
  CharT* token = p;
  // A NULL Delimiters set contains nothing, so the rest of the text becomes one token; "  a,b"
  // with " ," gives "a" and leaves the cursor at "b".
  while (*p != 0 && !textchars::Contains(Delimiters, *p)) {
    p++;
  }
  if (*p != 0) {
    *p++ = 0;
  }
  *Cursor = p;
  return token;
}

template <typename CharT>
BOOLEAN ExtractField(const CharT* Text, CharT Separator, UINTN* Position, CharT* Out, UINTN Capacity) {
  if (Text == NULL || Position == NULL) {
    return FALSE;
  }
  UINTN length = textchars::Length(Text);
  if (*Position >= length) {
    return FALSE;
  }
  UINTN end = *Position;
  while (end < length && Text[end] != Separator) {
    end++;
  }
  UINTN fieldLength = end - *Position;
  if (Out != NULL) {
    if (fieldLength >= Capacity) {
      return FALSE;
    }
    CopyMem(Out, Text + *Position, fieldLength * sizeof(CharT));
  }
  *Position = end + 1;
  return TRUE;
}
}  // namespace

CHAR16* NextToken(CHAR16* Text, const CHAR16* Delimiters) {
  return Tokenise(Text, Delimiters, &gTextTokens.TextCursor);
}

CHAR8* NextAsciiToken(CHAR8* Text, const CHAR8* Delimiters) {
  return Tokenise(Text, Delimiters, &gTextTokens.AsciiCursor);
}

CHAR8* NextAsciiSubToken(CHAR8* Text, const CHAR8* Delimiters) {
  return Tokenise(Text, Delimiters, &gTextTokens.AsciiSubCursor);
}

CHAR8* SplitAscii(CHAR8* Text, const CHAR8* Delimiters, CHAR8** Cursor) {
  if (Cursor == NULL) {
    return NULL;
  }
  return Tokenise(Text, Delimiters, Cursor);
}

BOOLEAN NextField(const CHAR16* Text, CHAR16 Separator, UINTN* Position, CHAR16* Field, UINTN FieldCapacity) {
  return ExtractField(Text, Separator, Position, Field, FieldCapacity);
}

BOOLEAN NextAsciiField(const CHAR8* Text, CHAR8 Separator, UINTN* Position, CHAR8* Field, UINTN FieldCapacity) {
  return ExtractField(Text, Separator, Position, Field, FieldCapacity);
}
