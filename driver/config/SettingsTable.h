// The settings of the record as data: per section, its keys in the order
// they are read, each with its kind, place in gSettings and default. Both
// the defaults (InitialIniStructure) and the reading (LoadOption) walk
// these tables, so a setting is described once.
#pragma once
#include "driver/config/Settings.h"

enum SETTING_KIND : UINT8 {
  SettingNumber,      // GetIniDecimal
  SettingLevel,       // a number above 4 stored as 4
  SettingSwitch,      // 1 when the decimal value is exactly 1, else 0
  SettingByte,        // low 8 bits of the decimal value
  SettingHexByte,     // low 8 bits of GetIniHex
  SettingText,        // GetIniString
  SettingQuotedText,  // a text without the double quotes at its ends
  SettingPresent,     // 1 when the section header occurs in the text
  SettingSetOnly,     // a switch that sets its byte when 1 and never clears it
  SettingStep,        // not a key: runs Step at this point of the reading
};

struct SETTING {
  // With Count > 1 a format taking the index, from FirstIndex up.
  const CHAR8* Key;
  SETTING_KIND Kind;
  UINT8 FirstIndex;
  UINT16 Count;
  UINT32 Offset;  // of the field (the first element) in INI_SETTINGS
  UINT32 Default;
  // Texts: one default per element, NULL entries empty; NULL: all empty.
  const CHAR8* const* DefaultTexts;
  // NULL: always read; otherwise read only when it returns TRUE.
  BOOLEAN (*ReadWhen)();
  VOID (*Step)();
};

struct SETTINGS_SECTION {
  const CHAR8* Name;
  const SETTING* Settings;
  UINTN Count;
  // Read only by the loads that ask for multi-image entries.
  BOOLEAN MultiFdOnly;
};

extern const SETTINGS_SECTION gSettingsSections[];
extern const UINTN gSettingsSectionCount;
