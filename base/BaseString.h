// CHAR16 and ASCII text basics. Texts are NUL-terminated; lengths and
// sizes in characters unless named Size (bytes, with the terminator).
// A NULL text reads as empty. The *S functions take the destination's
// capacity in characters, always terminate it, and return
//   EFI_SUCCESS, EFI_INVALID_PARAMETER (NULL, capacity 0, or for the
//   Cat functions a destination with no terminator within capacity),
//   EFI_ACCESS_DENIED (source and destination overlap), or
//   EFI_BUFFER_TOO_SMALL (the result is cut to fit).
// Case folding knows the letters A-Z and a-z only.
#pragma once
#include "uefi/UefiBaseType.h"

UINTN StrLen(const CHAR16* String);
UINTN StrnLenS(const CHAR16* String, UINTN MaxLength);
UINTN StrSize(const CHAR16* String);
// 0 when equal, else the first differing character of First minus that
// of Second.
INTN StrCmp(const CHAR16* First, const CHAR16* Second);
INTN StrnCmp(const CHAR16* First, const CHAR16* Second, UINTN Length);
EFI_STATUS StrCpyS(CHAR16* Destination, UINTN DestMax, const CHAR16* Source);
EFI_STATUS StrnCpyS(CHAR16* Destination, UINTN DestMax, const CHAR16* Source, UINTN Length);
EFI_STATUS StrCatS(CHAR16* Destination, UINTN DestMax, const CHAR16* Source);
// The first occurrence of SearchString in String; String itself for an
// empty SearchString; NULL when absent.
CHAR16* StrStr(const CHAR16* String, const CHAR16* SearchString);
CHAR16 CharToUpper(CHAR16 Char);
CHAR16 CharToLower(CHAR16 Char);

UINTN AsciiStrLen(const CHAR8* String);
UINTN AsciiStrnLenS(const CHAR8* String, UINTN MaxLength);
UINTN AsciiStrSize(const CHAR8* String);
INTN AsciiStrCmp(const CHAR8* First, const CHAR8* Second);
INTN AsciiStrnCmp(const CHAR8* First, const CHAR8* Second, UINTN Length);
EFI_STATUS AsciiStrCpyS(CHAR8* Destination, UINTN DestMax, const CHAR8* Source);
EFI_STATUS AsciiStrnCpyS(CHAR8* Destination, UINTN DestMax, const CHAR8* Source, UINTN Length);
EFI_STATUS AsciiStrCatS(CHAR8* Destination, UINTN DestMax, const CHAR8* Source);
CHAR8* AsciiStrStr(const CHAR8* String, const CHAR8* SearchString);
CHAR8 AsciiCharToUpper(CHAR8 Char);
CHAR8 AsciiCharToLower(CHAR8 Char);

// Widening copy; the *S rules above, DestMax in CHAR16 characters.
EFI_STATUS AsciiStrToUnicodeStrS(const CHAR8* Source, CHAR16* Destination, UINTN DestMax);
// Narrowing copy: each character keeps its low byte.
EFI_STATUS UnicodeStrToAsciiStrS(const CHAR16* Source, CHAR8* Destination, UINTN DestMax);

// Unsigned numbers: leading spaces and tabs are skipped (and for hex one
// "0x"/"0X"); digits run to the first other character; no digit gives 0;
// a value above MAX_UINTN gives MAX_UINTN. No sign is accepted.
UINTN StrDecimalToUintn(const CHAR16* String);
UINTN StrHexToUintn(const CHAR16* String);
UINTN AsciiStrDecimalToUintn(const CHAR8* String);
UINTN AsciiStrHexToUintn(const CHAR8* String);
