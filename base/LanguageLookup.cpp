#include "base/UefiLib.h"

namespace {
// ISO 639-2 codes are exactly three characters; Code's terminator ends the
// comparison as a mismatch, so neither text is read past its end.
BOOLEAN SameLanguage(const CHAR8* Wanted, const CHAR8* Code) {
  for (UINTN i = 0; i < 3; i++) {
    if (Wanted[i] == 0 || Wanted[i] != Code[i]) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN IsSupported(const CHAR8* Language, const CHAR8* SupportedLanguages) {
  // Steps over whole codes only: a short tail ends the list.
  for (const CHAR8* code = SupportedLanguages; code[0] != 0 && code[1] != 0 && code[2] != 0; code += 3) {
    if (SameLanguage(Language, code)) {
      return TRUE;
    }
  }
  return FALSE;
}
}  // namespace

EFI_STATUS LookupUnicodeString(const CHAR8* Language, const CHAR8* SupportedLanguages, const UNICODE_STRING_TABLE* Table,
                               CHAR16** UnicodeString) {
  if (Language == NULL || UnicodeString == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (SupportedLanguages == NULL || Table == NULL || !IsSupported(Language, SupportedLanguages)) {
    return EFI_UNSUPPORTED;
  }
  for (const UNICODE_STRING_TABLE* entry = Table; entry->Language != NULL; entry++) {
    if (SameLanguage(Language, entry->Language)) {
      // Component Name hands out the table's own text.
      *UnicodeString = (CHAR16*)entry->UnicodeString;
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}
