/*
 * Turns the settings tables into values in gSettings: ResetSettings zeroes the record and writes
 * each setting's default, while LoadOption installs a normalised copy of an INI text and reads
 * every section over the record in table order. Fields are reached only by byte offsets taken from
 * the tables, so the record's layout and the tables must agree. A load does not reset first, so a
 * setting it skips keeps what it held.
 */
#include "driver/config/Settings.h"

#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "base/Print.h"
#include "driver/cmdline/CommandFilter.h"
#include "driver/config/SettingsTable.h"
#include "driver/core/Debug.h"
#include "driver/core/TextBasics.h"

INI_SETTINGS gSettings;

namespace {
constexpr UINT32 kHighestLogLevel = 4;

// Stride between array elements; every kind not listed, switches and set-only bytes included,
// takes one byte.
UINTN ElementSize(SETTING_KIND Kind) {
  switch (Kind) {
    case SettingNumber:
    case SettingLevel:
      return sizeof(UINT32);
    case SettingText:
    case SettingQuotedText:
      return sizeof(INI_TEXT);
    default:
      return sizeof(UINT8);
  }
}

// Index counts elements, not bytes: ErrorMsg element 3 lies 3 * sizeof(INI_TEXT) past Offset,
// MaskByte element 3 only 3 bytes past.
VOID* Element(const SETTING& Setting, UINTN Index) {
  return (UINT8*)&gSettings + Setting.Offset + Index * ElementSize(Setting.Kind);
}

// A Step entry has Count 0, so this loop does not run for it and resets never run a step.
VOID ApplyDefault(const SETTING& Setting) {
  for (UINTN i = 0; i < Setting.Count; i++) {
    VOID* field = Element(Setting, i);
    switch (Setting.Kind) {
      case SettingNumber:
      case SettingLevel:
        *(UINT32*)field = Setting.Default;
        break;
      case SettingText:
      case SettingQuotedText: {
        const CHAR8* text = Setting.DefaultTexts != NULL ? Setting.DefaultTexts[i] : NULL;
        AsciiStrCpyS((CHAR8*)field, sizeof(INI_TEXT), text != NULL ? text : "");
        break;
      }
      default:
        *(UINT8*)field = (UINT8)Setting.Default;
        break;
    }
  }
}

// Numeric kinds hand Setting.Default to the getter, text kinds hand it nothing. A switch given 2
// stores 0, a byte given 300 stores 44, a level given 7 stores 4.
VOID ReadOne(const CHAR8* Section, const SETTING& Setting, const CHAR8* Key, VOID* Field) {
  switch (Setting.Kind) {
    case SettingNumber:
      *(UINT32*)Field = GetIniDecimal(Section, Key, Setting.Default);
      break;
    case SettingLevel: {
      UINT32 level = GetIniDecimal(Section, Key, Setting.Default);
      *(UINT32*)Field = level > kHighestLogLevel ? kHighestLogLevel : level;
      break;
    }
    case SettingSwitch:
      *(UINT8*)Field = GetIniDecimal(Section, Key, Setting.Default) == 1 ? 1 : 0;
      break;
    case SettingByte:
      *(UINT8*)Field = (UINT8)GetIniDecimal(Section, Key, Setting.Default);
      break;
    case SettingHexByte:
      *(UINT8*)Field = (UINT8)GetIniHex(Section, Key, Setting.Default);
      break;
    case SettingText:
      GetIniString(Section, Key, *(INI_TEXT*)Field);
      break;
    case SettingQuotedText:
      GetIniString(Section, Key, *(INI_TEXT*)Field);
      TrimAsciiChar((CHAR8*)Field, '"');
      break;
    case SettingPresent:
      *(UINT8*)Field = IsIniSectionPresent(Section) ? 1 : 0;
      break;
    // Anything but 1 leaves the byte alone, so a value a step wrote earlier survives a 0.
    case SettingSetOnly:
      if (GetIniDecimal(Section, Key, Setting.Default) == 1) {
        *(UINT8*)Field = 1;
      }
      break;
    case SettingStep:
      Setting.Step();
      break;
  }
}

// ReadWhen runs at this point of the walk, so it sees the fields read just before it in the same
// pass.
VOID ReadSetting(const CHAR8* Section, const SETTING& Setting) {
  if (Setting.ReadWhen != NULL && !Setting.ReadWhen()) {
    return;
  }
  if (Setting.Count <= 1) {
    ReadOne(Section, Setting, Setting.Key, Element(Setting, 0));
    return;
  }
  CHAR8 key[INI_KEY_PATTERN_SIZE];
  for (UINTN i = 0; i < Setting.Count; i++) {
    // Key is a format given FirstIndex + i: PlatformName%d with FirstIndex 1 names element 0
    // PlatformName1.
    AsciiSPrint(key, sizeof(key), Setting.Key, (UINT32)(Setting.FirstIndex + i));
    ReadOne(Section, Setting, key, Element(Setting, i));
  }
}

VOID ReadSettings(BOOLEAN ReadMultiFd) {
  for (UINTN s = 0; s < gSettingsSectionCount; s++) {
    const SETTINGS_SECTION& section = gSettingsSections[s];
    if (section.MultiFdOnly && !ReadMultiFd) {
      continue;
    }
    for (UINTN k = 0; k < section.Count; k++) {
      ReadSetting(section.Name, section.Settings[k]);
    }
  }
}
}  // namespace

VOID ResetSettings() {
  ZeroMem(&gSettings, sizeof(gSettings));
  for (UINTN s = 0; s < gSettingsSectionCount; s++) {
    const SETTINGS_SECTION& section = gSettingsSections[s];
    for (UINTN k = 0; k < section.Count; k++) {
      ApplyDefault(section.Settings[k]);
    }
  }
}

VOID InitialIniStructure() {
  TraceEnter(u"InitialIniStructure");
  ResetSettings();
  TraceExit(u"InitialIniStructure", NULL);
}

BOOLEAN LoadOption(CHAR8* Text, UINT32* Length, BOOLEAN ReadMultiFd) {
  TraceEnter(u"LoadOption");
  if (Text == NULL || Length == NULL) {
    TraceExit(u"LoadOption", u"Input buffer is NULL");
    return FALSE;
  }
  *Length = NormalizeIniText(Text, *Length);
  // The extra zeroed byte ends the copy.
  CHAR8* copy = *Length < 0xFFFFFFFFu ? (CHAR8*)AllocateZeroPool((UINTN)*Length + 1) : NULL;
  if (copy == NULL) {
    TraceExit(u"LoadOption", u"Allocate memory failed");
    return FALSE;
  }
  CopyMem(copy, Text, *Length);
  InstallIniText(copy, *Length);
  ReadSettings(ReadMultiFd);
  // What the BIOS does not permit, a text may not set either.
  ChkFilterTblIni();
  TraceExit(u"LoadOption", NULL);
  return TRUE;
}
