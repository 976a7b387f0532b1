/*
 * Looks up a [MessageStringTable] entry, unescapes and trims it in a stack buffer, then widens it
 * into a new pool string with CR LF added, which ReleaseMessageString frees only when it is not
 * Default.
 */
#include "driver/config/MessageStrings.h"

#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "driver/config/IniText.h"
#include "driver/core/TextBasics.h"
#include "driver/core/TextEdit.h"

const CHAR16* LookupMessageString(const CHAR8* KeyName, const CHAR16* Default) {
  INI_TEXT value = {};
  GetIniString("MessageStringTable", KeyName, value);
  if (IsEmptyAscii(value)) {
    return Default;
  }
  // Both replacements are shorter than what they replace, so the text
  // stays in this buffer.
  CHAR8* text = value;
  ReplaceAllAscii(&text, "\\r", "\r");
  ReplaceAllAscii(&text, "\\n", "\n");
  TrimAsciiChar(text, '"');

  UINTN length = AsciiStrLen(text);
  CHAR16* result = (CHAR16*)AllocateZeroPool((length + 3) * sizeof(CHAR16));
  if (result == NULL) {
    return Default;
  }
  // Room is length + 3: "Hi" gives five slots, H i CR LF 0. The conversion's terminator at index
  // length is overwritten by CR, and the zeroed pool supplies the last terminator.
  AsciiStrToUnicodeStrS(text, result, length + 3);
  result[length] = u'\r';
  result[length + 1] = u'\n';
  return result;
}

VOID ReleaseMessageString(const CHAR16* Text, const CHAR16* Default) {
  if (Text != Default) {
    FreePool((VOID*)Text);
  }
}
