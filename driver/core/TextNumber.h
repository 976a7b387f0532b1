// Number parsers of the driver. None accepts a sign.
#pragma once
#include "uefi/UefiBaseType.h"

// Skips leading spaces (0x20 only: a tab ends the number at once), then
// reads decimal digits up to the first other character. No digit gives 0;
// a value that would pass 4294967295 gives 4294967295. NULL gives 0.
UINT32 AsciiToDecimal(const CHAR8* Text);

// Skip leading spaces and tabs and one "0x" or "0X", then read hexadecimal
// digits up to the first other character. No digit gives 0; the value
// wraps modulo 2^32. NULL gives 0.
UINT32 TextToHex(const CHAR16* Text);
UINT32 AsciiToHex(const CHAR8* Text);

// Strict hexadecimal: lower-cases Text in place, then every character must
// be a hexadecimal digit (no prefix, no blanks). TRUE with the value
// (wrapping modulo 2^32); an empty text gives TRUE and 0. FALSE for the
// first other character, or a missing argument; Value is then untouched.
BOOLEAN HexTextToValue(CHAR16* Text, UINT32* Value);
// The same check on ASCII text, which is left as it is.
BOOLEAN AsciiHexTextToValue(const CHAR8* Text, UINT32* Value);
