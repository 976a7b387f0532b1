#include "driver/config/OverrideVariable.h"

#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "base/UefiGlobals.h"
#include "driver/config/IniText.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/TextCompare.h"
#include "driver/core/TextChars.h"

namespace {
// Sections that describe one run of the tool, never the run after the
// reboot. A section whose name begins with one of these goes too.
constexpr const CHAR8* kExcludedSections[] = {
    "Version",         "FDFile",          "BackupROM",       "UpdateBlock",          "FlashSecureBIOSOverride",
    "Option",          "ReturnErrorCode", "UpdateExtraData", "ReturnCodeDefinition", "VARIABLE",
    "MULTI_FD",        "PermitFlashVersion", "PasswordCheck",
};

EFI_STATUS DeleteOverrideVariable() {
  return gRT->SetVariable(FLASH_INI_SETTINGS_NAME, &gFlashIniSettingsGuid, FLASH_INI_SETTINGS_ATTRIBUTES, 0, NULL);
}

// The excluded name that Piece (Length bytes, the text after a "[")
// begins with, or NULL.
const CHAR8* ExcludedSection(const CHAR8* Piece, UINT32 Length) {
  for (const CHAR8* name : kExcludedSections) {
    UINTN nameLength = textchars::Length(name);
    if (Length >= nameLength && CompareAscii(TEXT_COMPARE_FOLD, Piece, name, nameLength)) {
      return name;
    }
  }
  return NULL;
}

// Copies into Result (at least Length bytes) every section of Text that
// is not excluded, each with its "[", and returns the bytes written. The
// text before the first "[" goes; an empty section after the first ends
// the copy. Sections of any length are copied whole.
UINT32 KeepHandedOnSections(const CHAR8* Text, UINT32 Length, CHAR8* Result) {
  UINT32 pos = 0;
  while (pos < Length && Text[pos] != '[') {
    pos++;
  }
  UINT32 out = 0;
  BOOLEAN first = TRUE;
  while (pos < Length) {
    UINT32 start = pos + 1;
    UINT32 end = start;
    while (end < Length && Text[end] != '[') {
      end++;
    }
    UINT32 piece = end - start;
    if (piece == 0 && !first) {
      break;
    }
    first = FALSE;
    const CHAR8* excluded = ExcludedSection(Text + start, piece);
    if (excluded != NULL) {
      DebugMessage(0, u"       %a\r\n", excluded);
    } else {
      Result[out++] = '[';
      CopyMem(Result + out, Text + start, piece);
      out += piece;
    }
    pos = end;
  }
  return out;
}
}  // namespace

BOOLEAN ClearIniOverrideVariable() {
  const CHAR16* name = u"ClearIniOverrideVariable";
  TraceEnter(name);
  EFI_STATUS status = DeleteOverrideVariable();
  TraceExit(name, EFI_ERROR(status) ? u"Clear variable failed" : NULL);
  return !EFI_ERROR(status) || status == EFI_NOT_FOUND;
}

BOOLEAN GetIniOverrideVariable() {
  const CHAR16* name = u"GetIniOverrideVariable";
  TraceEnter(name);
  UINT8 probe = 0;
  UINTN size = 0;
  EFI_STATUS status = gRT->GetVariable(FLASH_INI_SETTINGS_NAME, &gFlashIniSettingsGuid, NULL, &size, &probe);
  if (status != EFI_SUCCESS && status != EFI_BUFFER_TOO_SMALL) {
    DebugMessage(4, u"GetIniOverrideVariable failed %r\r\n", status);
    TraceExit(name, u"Get variable size failed");
    return FALSE;
  }
  DebugMessage(4, u"FlashINISettings size 0x%X\r\n", (UINT32)size);
  // The text's length travels as a UINT32 from here on.
  CHAR8* text = size <= 0xFFFFFFFFu - 16 ? (CHAR8*)AllocateZeroPool(size + 16) : NULL;
  if (text == NULL) {
    TraceExit(name, u"Allocate memory failed");
    return FALSE;
  }
  // A variable that grew since its size was asked for no longer fits.
  status = gRT->GetVariable(FLASH_INI_SETTINGS_NAME, &gFlashIniSettingsGuid, NULL, &size, text);
  if (EFI_ERROR(status)) {
    FreePool(text);
    TraceExit(name, u"Get variable failed");
    return FALSE;
  }
  UINT32 length = (UINT32)size;
  BOOLEAN loaded = LoadOption(text, &length, FALSE);
  FreePool(text);
  if (!loaded) {
    // Kept for the next run: this one falls back to its own settings.
    TraceExit(name, u"Allocate memory failed");
    return FALSE;
  }
  DebugMessage(0, u"Reference configure from Variable\r\n");
  TraceExit(name, EFI_ERROR(DeleteOverrideVariable()) ? u"Clear variable failed" : NULL);
  return TRUE;
}

BOOLEAN SetIniOverrideVariable(const CHAR8* Text, UINT32 Length) {
  const CHAR16* name = u"SetIniOverrideVariable";
  TraceEnter(name);
  if (Text == NULL) {
    Text = CurrentIniText(&Length);
    if (Text == NULL) {
      Length = 0;
    }
  }
  CHAR8* result = Length < 0xFFFFFFFFu ? (CHAR8*)AllocateZeroPool((UINTN)Length + 1) : NULL;
  if (result == NULL) {
    TraceExit(name, u"Allocate memory failed");
    return FALSE;
  }
  DebugMessage(0, u" Variable FlashINISettings()\r\n-----+---------------------------\r\n");
  UINT32 kept = Text != NULL ? KeepHandedOnSections(Text, Length, result) : 0;
  DebugMessage(4, u"===== ini override =====\r\n");
  DumpHex(result, kept);
  // With nothing to hand on, the size of 0 deletes what an earlier run left.
  EFI_STATUS status =
      gRT->SetVariable(FLASH_INI_SETTINGS_NAME, &gFlashIniSettingsGuid, FLASH_INI_SETTINGS_ATTRIBUTES, kept, result);
  FreePool(result);
  BOOLEAN stored = !EFI_ERROR(status) || (kept == 0 && status == EFI_NOT_FOUND);
  TraceExit(name, stored ? NULL : u"Set variable failed");
  return stored;
}
