// Seeds of the text harnesses: platform.ini texts (one with every setting
// the driver reads, taken from its own settings table) and command lines.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "driver/config/SettingsTable.h"
#include "tests/fuzz/seeds/SeedWriter.h"

namespace fuzzseeds {

namespace {
fixture::Bytes Text(const std::string& S) { return fixture::Bytes(S.begin(), S.end()); }

// Setting.Key serves as the printf format, with FirstIndex + Index as its one number; a name
// longer than 63 characters is cut short.
std::string KeyName(const SETTING& Setting, UINTN Index) {
  char key[64];
  std::snprintf(key, sizeof(key), Setting.Key, static_cast<unsigned>(Setting.FirstIndex + Index));
  return key;
}

// Every section and key of the settings table with a value of its kind;
// indexed keys with their first two indices.
std::string FullIni() {
  std::string ini;
  for (UINTN s = 0; s < gSettingsSectionCount; s++) {
    const SETTINGS_SECTION& section = gSettingsSections[s];
    ini += std::string("[") + section.Name + "]\r\n";
    for (UINTN k = 0; k < section.Count; k++) {
      const SETTING& setting = section.Settings[k];
      if (setting.Kind == SettingStep || setting.Kind == SettingPresent || setting.Key == nullptr) {
        continue;
      }
      // At most two instances per key: a key with Count 5 gets indices 0 and 1, and a key with
      // Count 1 is written by its plain name.
      for (UINTN i = 0; i < setting.Count && i < 2; i++) {
        const std::string key = setting.Count > 1 ? KeyName(setting, i) : setting.Key;
        // Kinds not listed get "1"; text values end in the index so the two instances differ.
        std::string value = "1";
        if (setting.Kind == SettingText) {
          value = "Text" + std::to_string(i);
        } else if (setting.Kind == SettingQuotedText) {
          value = "\"Quoted text\"";
        } else if (setting.Kind == SettingHexByte) {
          value = "0x5A";
        }
        ini += key + "=" + value + "\r\n";
      }
    }
  }
  return ini;
}

std::string DemoIni() {
  // UPD_DEMO_INI is pasted into a string literal below, so it must expand to one.
  std::ifstream in(UPD_DEMO_INI, std::ios::binary);
  if (!in) {
    throw std::runtime_error("seed writer: cannot read " UPD_DEMO_INI);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// AcText and PauseText are named from other sections and defined in [MessageStringTable]; "\\r\\n"
// in the quotes is escape text, not a line end.
const char kMessagesIni[] =
    "; texts a platform may change\r\n"
    "[AC_Adapter]\r\nFlag = 1\r\nLauncherAcWarning = AcText\r\n"
    "[FlashComplete]\r\nPause=1\r\nPauseWarning=PauseText\r\n"
    "[MessageStringTable]\r\n"
    "AcText=\"Plug in the AC adapter.\\r\\nThen press a key.\"\r\n"
    "PauseText=Done\\n\r\n"
    "[CommonFlash]\r\nSwitchString=abc\r\nErrorMsg00=\"first\"\r\nErrorMsg01=second\r\n";

// Uses bare LF line ends, and spaces around one '='.
const char kMultiFdIni[] =
    "[MULTI_FD]\nFlag=1\nFD#01=a.bin,P:0x80:0x01:0x01\nFD#02=b.bin,M:0xF0000:0x10:0x10\n"
    "FD#03=c.bin,C:0x1028:0x0000:0x00\n[Others]\nSMIErrorRetry=3\nSMIErrorRetryDelay = 10\n";

// Mixes CRLF, LF and bare CR line ends, with a padded section header, an upper-case key, a
// commented key, a doubled '=' and an empty key and value.
const char kOddIni[] =
    "  [UI]  \r\nELAPSE  =  5 \r\n;Elapse=9\r\nflag==1\r\n=\r\n[Log_file]\nFlag=1\nLevel=77\n"
    "FileName=C:\\log\\x.log\n[Platform_Check]\rFlag=1\rPlatformName1=Board\r";

fixture::Bytes Lookup(const std::string& Section, const std::string& Key, const std::string& Value,
                      const std::string& Ini) {
  // The first three fields must hold no NUL; for Lookup("A", "B", "C", "") the input is the 6
  // bytes A, NUL, B, NUL, C, NUL.
  std::string input = Section + '\0' + Key + '\0' + Value + '\0' + Ini;
  return Text(input);
}

// Arguments joined by NUL after the flags byte (and the package's option
// text in package mode).
fixture::Bytes CommandLine(uint8_t Flags, const std::vector<std::string>& Arguments,
                           const std::string& PackageText = "", const std::string& Directory = "") {
  // Bit 1 adds the package text and bit 8 the directory, each NUL-terminated and in that order;
  // other bits, such as 2 and 4, appear only in the flags byte.
  fixture::Bytes out{Flags};
  if ((Flags & 1) != 0) {
    out.insert(out.end(), PackageText.begin(), PackageText.end());
    out.push_back(0);
  }
  if ((Flags & 8) != 0) {
    out.insert(out.end(), Directory.begin(), Directory.end());
    out.push_back(0);
  }
  // NUL only between arguments, none after the last: {"a", "bc"} gives a, NUL, b, c.
  for (size_t i = 0; i < Arguments.size(); i++) {
    if (i != 0) {
      out.push_back(0);
    }
    out.insert(out.end(), Arguments[i].begin(), Arguments[i].end());
  }
  return out;
}
}  // namespace

Seeds IniSeeds() {
  Seeds seeds;
  seeds["full-existing-key"] = Lookup("Others", "SMIErrorRetry", "7", FullIni());
  seeds["demo-new-section"] = Lookup("NewSection", "NewKey", "v1", DemoIni());
  seeds["demo-new-key"] = Lookup("UI", "Elapse", "3", DemoIni());
  seeds["messages"] = Lookup("MessageStringTable", "AcText", "Hello", kMessagesIni);
  // Lower-case names against "[UI]" and "ELAPSE" in kOddIni.
  seeds["odd-lines"] = Lookup("ui", "elapse", "1", kOddIni);
  // The input ends right after the third NUL.
  seeds["empty"] = Lookup("A", "B", "C", "");
  return seeds;
}

Seeds SettingsSeeds() {
  Seeds seeds;
  seeds["full"] = Text(FullIni());
  seeds["demo"] = Text(DemoIni());
  seeds["messages"] = Text(kMessagesIni);
  seeds["multi-fd"] = Text(kMultiFdIni);
  seeds["odd-lines"] = Text(kOddIni);
  return seeds;
}

Seeds CmdlineSeeds() {
  Seeds seeds;
  seeds["update"] = CommandLine(0, {"updshell.efi", "new.bin", "-all", "-n"});
  seeds["queries"] = CommandLine(0, {"updshell.efi", "-pr", "-pq", "/pi", "-h"});
  seeds["values"] = CommandLine(0, {"updshell.efi", "img.bin", "-e:0x1000,0x2000,0xFFF00000", "-rt:3,100",
                                    "-vrt:2", "-ft:0x12", "-pbi:1"});
  // One option is spelled in upper case.
  seeds["edt"] = CommandLine(0, {"updshell.efi", "-edt4f:logo.jpg", "-edt5s:text", "-EDT6w:12", "-edt7dw:1234"});
  seeds["prescans"] = CommandLine(4, {"updshell.efi", "-OemCus", "CUS123", "-extrFD", "out", "-dbg"});
  // Flags 8 puts the directory after the flags byte; the empty package text is not written because
  // bit 1 is clear.
  seeds["extract-here"] = CommandLine(8, {"fs0:\\tools\\updshell.efi", "-extrFD"}, "", "fs0:\\pkg\\");
  seeds["regions"] = CommandLine(0, {"updshell.efi", "n.bin", "-bios", "-me", "-gbe", "-desc", "-ec", "-ecbp", "-eob"});
  seeds["package"] = CommandLine(1, {"updshell.efi", "-n"}, "-n -r /s");
  // Flags 3 sets bit 1 with empty package text, so a lone NUL follows the flags byte.
  seeds["package-refused"] = CommandLine(3, {"updshell.efi", "-g"}, "");
  seeds["wide"] = CommandLine(0, {"updshell.efi", std::string("n\xFF\x41\x30.bin", 7), "-s"});
  return seeds;
}

}  // namespace fuzzseeds
