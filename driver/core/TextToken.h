// Tokenisers and field extraction.
//
// A tokeniser starts at Text when one is given and otherwise continues at
// its cursor; it skips delimiters, ends the token at the next delimiter by
// writing a terminator over it (the text is changed in place) and leaves
// the cursor past it, or at the end. A call that finds no token characters
// returns NULL. NextToken, NextAsciiToken and NextAsciiSubToken each keep
// one cursor for the whole driver, so a caller finishes one tokenisation
// before another starts with the same routine; the sub-token cursor lets a
// token of NextAsciiToken be split while that tokenisation goes on.
// SplitAscii keeps its cursor in the caller's variable instead.
#pragma once
#include "uefi/UefiBaseType.h"

struct TEXT_TOKEN_STATE {
  CHAR16* TextCursor = nullptr;
  CHAR8* AsciiCursor = nullptr;
  CHAR8* AsciiSubCursor = nullptr;
};

extern TEXT_TOKEN_STATE gTextTokens;

VOID ResetTextTokens();

CHAR16* NextToken(CHAR16* Text, const CHAR16* Delimiters);
CHAR8* NextAsciiToken(CHAR8* Text, const CHAR8* Delimiters);
CHAR8* NextAsciiSubToken(CHAR8* Text, const CHAR8* Delimiters);
CHAR8* SplitAscii(CHAR8* Text, const CHAR8* Delimiters, CHAR8** Cursor);

// Walks a separated list: the field runs from *Position to the next
// Separator or the end of Text. Its characters are copied to Field when
// one is given (no terminator is added: pass a zeroed buffer of
// FieldCapacity characters), *Position moves one past the field's end, and
// the result is TRUE; an empty field between two separators is TRUE too.
// FALSE, with nothing changed, when *Position is at or past the end of
// Text, an argument is missing, or the field has FieldCapacity characters
// or more (the zeroed buffer would be left unterminated).
BOOLEAN NextField(const CHAR16* Text, CHAR16 Separator, UINTN* Position, CHAR16* Field, UINTN FieldCapacity);
BOOLEAN NextAsciiField(const CHAR8* Text, CHAR8 Separator, UINTN* Position, CHAR8* Field, UINTN FieldCapacity);
