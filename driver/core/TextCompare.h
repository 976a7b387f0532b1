// Text comparison with the driver's rules: mode 1 compares exactly, any
// other mode folds A-Z to a-z on both sides; a count of TEXT_WHOLE compares
// whole texts, which must then have equal lengths. With a count beyond a
// text's length the terminator takes part, so "-dbg" over five characters
// is a whole-word match and over four a prefix match.
#pragma once
#include "uefi/UefiBaseType.h"

#define TEXT_COMPARE_EXACT 1
#define TEXT_COMPARE_FOLD 2
#define TEXT_WHOLE ((UINTN)-1)

BOOLEAN CompareText(UINTN Mode, const CHAR16* First, const CHAR16* Second, UINTN Count);
BOOLEAN CompareAscii(UINTN Mode, const CHAR8* First, const CHAR8* Second, UINTN Count);
