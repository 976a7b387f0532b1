// Text edits that may need a new buffer. Both allocate zeroed pool.
#pragma once
#include "uefi/UefiBaseType.h"

// Replaces every non-overlapping occurrence of Pattern in *Text, scanning
// left to right, and returns how many there were. No occurrence (or an
// empty Pattern): 0, the text untouched. A result longer than the old text
// is a new buffer put in *Text; the old buffer stays the caller's to
// release, so a caller keeps its old pointer before the call. A result no
// longer than the old text is written over it in place. When the work
// buffer cannot be allocated the text is untouched and the result is 0.
UINTN ReplaceAllAscii(CHAR8** Text, const CHAR8* Pattern, const CHAR8* Replacement);

// Centres each line of Text on a row of Width characters: a new text of
// Width characters per line, each row filled with spaces, the line
// starting at column (Width - length) / 2 and a line feed as the row's
// last character, then a terminator. Lines are split at CR and LF (the
// split writes terminators into Text); empty lines are not rows. The
// caller releases the result. NULL when Text is missing, Width is 0, a
// line is not shorter than Width, or the allocation fails.
CHAR16* CenterLines(UINTN Width, CHAR16* Text);
