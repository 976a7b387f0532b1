// Small text operations of the driver: emptiness, case changes, narrowing,
// bounded copy, trimming and the base name of a path. Texts are
// NUL-terminated; "in place" operations change the caller's text.
#pragma once
#include "uefi/UefiBaseType.h"

// TextToAscii writes at most this many characters, then a terminator.
#define TEXT_TO_ASCII_MAX 255

// TRUE for no text at all or a text whose first character is the terminator.
BOOLEAN IsEmptyText(const CHAR16* Text);
BOOLEAN IsEmptyAscii(const CHAR8* Text);

// In place: A-Z become a-z (Lower), a-z become A-Z (Upper). NULL is ignored.
VOID LowerText(CHAR16* Text);
VOID LowerAscii(CHAR8* Text);
VOID UpperAscii(CHAR8* Text);

// Copies the low byte of each character of Source up to its terminator or
// TEXT_TO_ASCII_MAX characters, then a terminator; Destination needs
// TEXT_TO_ASCII_MAX + 1 bytes. Returns the terminator written (the end of
// the destination); NULL when either argument is missing.
CHAR8* TextToAscii(const CHAR16* Source, CHAR8* Destination);

// Copies at most Count characters including the terminator and stops after
// copying one, so Destination is unterminated when Source is Count
// characters or longer. Returns the characters copied before the
// terminator; 0 when either text is missing.
UINTN CopyAsciiBounded(CHAR8* Destination, const CHAR8* Source, UINTN Count);

// In place: removes every leading and every trailing occurrence of Char.
VOID TrimAsciiChar(CHAR8* Text, CHAR8 Char);

// The part of Path after its last "\", cut at its first ".", into Name
// (NameCapacity characters with the terminator). FALSE when an argument is
// missing or the name does not fit.
BOOLEAN BaseFileName(const CHAR16* Path, CHAR16* Name, UINTN NameCapacity);
