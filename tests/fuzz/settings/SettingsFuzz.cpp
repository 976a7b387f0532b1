// The settings load: a platform.ini text normalised, installed and read
// into the settings record, [MULTI_FD] included, then the BIOS's command
// filter applied to what it read. Input: the text. Afterwards every text
// setting must still be terminated inside its field and every level
// bounded, whatever the text held.
#include <cstdint>

#include "driver/config/IniText.h"
#include "driver/config/Settings.h"
#include "driver/config/SettingsTable.h"
#include "driver/config/Sources.h"
#include "tests/fuzz/support/FuzzEnv.h"

namespace {
void CheckRecord() {
  for (UINTN s = 0; s < gSettingsSectionCount; s++) {
    const SETTINGS_SECTION& section = gSettingsSections[s];
    for (UINTN k = 0; k < section.Count; k++) {
      const SETTING& setting = section.Settings[k];
      const UINT8* field = (const UINT8*)&gSettings + setting.Offset;
      for (UINTN i = 0; i < setting.Count; i++) {
        if (setting.Kind == SettingText || setting.Kind == SettingQuotedText) {
          const CHAR8* text = (const CHAR8*)field + i * sizeof(INI_TEXT);
          UINTN n = 0;
          while (n < sizeof(INI_TEXT) && text[n] != 0) {
            n++;
          }
          if (n == sizeof(INI_TEXT)) {
            __builtin_trap();
          }
        } else if (setting.Kind == SettingLevel && ((const UINT32*)field)[i] > 4) {
          __builtin_trap();
        }
      }
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::Begin(Data, Size);
  if (Size >= 0xFFFFFFFFu) {
    return 0;
  }
  ResetIniText();
  ResetSettings();
  // LoadIniCopy leaves the input as it is and normalises its own copy.
  if (!LoadIniCopy(Data, (UINT32)Size, TRUE)) {
    __builtin_trap();  // only a failed allocation refuses a text
  }
  CheckRecord();
  FreeIniText();
  fuzz::ExpectPoolReleased();
  return 0;
}
