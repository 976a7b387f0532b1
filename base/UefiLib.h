// Console printing and the name lookup behind a Component Name protocol.
#pragma once
#include "uefi/Protocol/ComponentName.h"
#include "uefi/UefiSpec.h"

// Most characters one Print or AsciiPrint call shows; the rest is cut.
#define UEFI_PRINT_MAX_CHARS 320

// Formats as UnicodeSPrint (AsciiPrint: with an ASCII format) and writes
// the result with gST->ConOut->OutputString. Returns the characters
// printed; 0 when there is no console.
UINTN Print(const CHAR16* Format, ...);
UINTN AsciiPrint(const CHAR8* Format, ...);

typedef EFI_UNICODE_STRING_TABLE UNICODE_STRING_TABLE;

// Finds the text for Language (an ISO 639-2 three-letter code) in Table,
// which ends with a NULL Language. Language must be one of the codes in
// SupportedLanguages ("engfra..."). EFI_INVALID_PARAMETER without Language
// or UnicodeString; EFI_UNSUPPORTED when the language is not supported or
// the table has no entry for it.
EFI_STATUS LookupUnicodeString(const CHAR8* Language, const CHAR8* SupportedLanguages, const UNICODE_STRING_TABLE* Table,
                               CHAR16** UnicodeString);
