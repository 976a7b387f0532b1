// The dictionaries: the tokens of each format that random mutation would
// take long to find. The INI names come from the driver's settings table.
#include "driver/config/SettingsTable.h"
#include "tests/fuzz/seeds/SeedWriter.h"

namespace fuzzseeds {

namespace {
// Collects a "[Name]" token per section and a "Key=" token per key of the settings table, after
// some syntax tokens; keys with no name and the step and present kinds are skipped, as in FullIni.
std::vector<std::string> IniTokens() {
  // The fourth token is the escape text backslash-r backslash-n used inside quoted message texts,
  // unlike the real line end of the first.
  std::vector<std::string> tokens = {"\r\n", "=", ";", "\\r\\n", "\"", "0x"};
  for (UINTN s = 0; s < gSettingsSectionCount; s++) {
    const SETTINGS_SECTION& section = gSettingsSections[s];
    tokens.push_back(std::string("[") + section.Name + "]");
    for (UINTN k = 0; k < section.Count; k++) {
      const SETTING& setting = section.Settings[k];
      if (setting.Key == nullptr || setting.Kind == SettingStep || setting.Kind == SettingPresent) {
        continue;
      }
      std::string key = setting.Key;
      // An indexed key's format up to its number.
      const size_t percent = key.find('%');
      if (percent != std::string::npos) {
        // Everything from the first '%' on is dropped: "Name%u" gives the token "Name=".
        key.erase(percent);
      }
      tokens.push_back(key + "=");
    }
  }
  return tokens;
}

std::vector<std::string> OptionTokens() {
  std::vector<std::string> tokens;
  for (const char* name : {"h", "?", "ab", "ac", "acb", "all", "alp", "b", "bios", "dc", "desc", "di", "dbg",
                           "e:", "ecbp", "ecp", "ecb", "ec", "ec_crisis", "edt", "eob", "extrFD", "fd", "fe",
                           "fl", "fm", "fn", "fp", "ft:", "fv", "forceit", "g", "gbe", "mc", "me", "mfg", "n",
                           "nopause", "OemCus", "pbi:", "pdr", "pi", "pq", "pr", "ppriv", "priv", "pw", "r", "rt:",
                           "s", "skipsbp", "u", "ufc", "unvs", "vrt:"}) {
    tokens.push_back(std::string("-") + name);
    tokens.push_back(std::string("/") + name);
  }
  // The suffixes f:, s:, w: and dw: are the value forms used by the -edt options in CmdlineSeeds.
  for (const char* value : {"f:", "s:", "w:", "dw:", "CUS", "0x", ","}) {
    tokens.push_back(value);
  }
  return tokens;
}
}  // namespace

std::map<std::string, std::vector<std::string>> Dictionaries() {
  // Built once and shared by "ini" and "settings"; each key becomes dict/<key>.dict, so it must
  // spell a harness's name.
  const std::vector<std::string> ini = IniTokens();
  return {
      {"ini", ini},
      {"settings", ini},
      {"cmdline", OptionTokens()},
      {"bvdt", {"$BVDT", "$PRODEX", "$VEREX", "$RDATE", "$TELUX", std::string(1, '\xFF')}},
      {"ecpart", {"$ECINFO_"}},
  };
}

}  // namespace fuzzseeds
