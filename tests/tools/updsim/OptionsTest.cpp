// The command line read into options: volumes and their kinds, the keys
// TEXT stands for, both option spellings.
#include <gtest/gtest.h>

#include "tools/updsim/Options.h"
#include "tools/updsim/Run.h"

namespace updsim_test {
namespace {

using updsim::Options;

// Each option appears in both spellings, "--rom rom.bin" and "--profile=p.json". The package name
// sits among the options, with "--volume f,usb" after it, so a bare argument is taken as the
// package wherever it comes.
TEST(UpdsimOptions, ReadsEveryOptionInBothSpellings) {
  Options options;
  std::string error;
  ASSERT_TRUE(updsim::ParseCommandLine({"launch", "--profile=p.json", "--rom", "rom.bin", "--out-rom", "out.bin",
                                        "--volume", "a", "--volume=b,sata", "--volume", "c,d,hdd", "--volume",
                                        "e,emmc", "--report", "r.json", "pkg.efi", "--volume", "f,usb",
                                        "--capsule-cert=c.pem", "--no-reboot", "--map", "m.svg"},
                                       &options, &error))
      << error;
  EXPECT_EQ(options.Profile, "p.json");
  EXPECT_EQ(options.Rom, "rom.bin");
  EXPECT_EQ(options.OutRom, "out.bin");
  EXPECT_EQ(options.Report, "r.json");
  EXPECT_EQ(options.Package, "pkg.efi");
  // A volume without a kind is taken as Usb, as "a" and "f" show. Only the text after the last
  // comma names the kind, so "c,d,hdd" keeps "c,d" as its directory. Volumes stay in command-line
  // order.
  const std::vector<std::pair<std::string, VolumeKind>> expected = {{"a", VolumeKind::Usb},
                                                                    {"b", VolumeKind::Sata},
                                                                    {"c,d", VolumeKind::HardDisk},
                                                                    {"e", VolumeKind::Emmc},
                                                                    {"f", VolumeKind::Usb}};
  ASSERT_EQ(options.Volumes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(options.Volumes[i].Directory, expected[i].first);
    EXPECT_EQ(options.Volumes[i].Kind, expected[i].second) << i;
  }
  EXPECT_TRUE(options.Keys.empty());
  EXPECT_EQ(options.CapsuleCert, "c.pem");
  EXPECT_TRUE(options.NoReboot);
  EXPECT_EQ(options.Map, "m.svg");
}

// An option that takes one value refuses a second occurrence instead of letting the later one win,
// and the error names the option.
TEST(UpdsimOptions, RepeatedSingleOptionIsRefused) {
  Options options;
  std::string error;
  EXPECT_FALSE(updsim::ParseCommandLine({"launch", "--rom", "a", "--rom", "b"}, &options, &error));
  EXPECT_EQ(error, "--rom given twice");
}

struct KeysCase {
  const char* Name;
  std::string Text;
  std::vector<std::pair<UINT16, CHAR16>> Keys;  // scan code, character
};

// "\\n" in this source is the two characters backslash and n, which stand for Enter and give '\r'.
// "\\e" gives scan code 0x17 with no character, and "\\\\" gives one backslash. Each UTF-8
// character of the Basic Multilingual Plane becomes one key, and empty text gives no keys.
const KeysCase kKeys[] = {
    {"Letters", "yN", {{0, u'y'}, {0, u'N'}}},
    {"Enter", "1\\n", {{0, u'1'}, {0, u'\r'}}},
    {"Escape", "\\e", {{0x17, 0}}},
    {"Backslash", "\\\\", {{0, u'\\'}}},
    {"Latin1AndBox", "\xC3\xA9\xE2\x94\x80", {{0, u'\u00E9'}, {0, u'\u2500'}}},
    {"Empty", "", {}},
};

class UpdsimKeys : public testing::TestWithParam<KeysCase> {};

TEST_P(UpdsimKeys, StandForTheseKeys) {
  std::vector<EFI_INPUT_KEY> keys;
  std::string error;
  ASSERT_TRUE(updsim::ParseKeys(GetParam().Text, &keys, &error)) << error;
  ASSERT_EQ(keys.size(), GetParam().Keys.size());
  for (size_t i = 0; i < keys.size(); i++) {
    EXPECT_EQ(keys[i].ScanCode, GetParam().Keys[i].first) << i;
    EXPECT_EQ(keys[i].UnicodeChar, GetParam().Keys[i].second) << i;
  }
}

// The name generator reports each case under its Name, such as Escape, instead of an index.
INSTANTIATE_TEST_SUITE_P(Updsim, UpdsimKeys, testing::ValuesIn(kKeys),
                         [](const testing::TestParamInfo<KeysCase>& info) { return info.param.Name; });

TEST(UpdsimKeysRefused, BrokenTextIsRefused) {
  // These are refused in turn: a backslash with nothing after it, an escape the parser does not
  // know, a UTF-8 lead byte cut short, and a four-byte UTF-8 sequence, whose character lies
  // outside the Basic Multilingual Plane.
  for (const std::string& text : {std::string("a\\"), std::string("\\t"), std::string("\xC3"),
                                 std::string("\xF0\x9F\x98\x80")}) {
    std::vector<EFI_INPUT_KEY> keys;
    std::string error;
    EXPECT_FALSE(updsim::ParseKeys(text, &keys, &error)) << text;
    // rfind with start 0 can only match at position 0, so this checks that every error starts with
    // "--keys: ".
    EXPECT_EQ(error.rfind("--keys: ", 0), 0u) << error;
  }
}

TEST(UpdsimShellOptions, TakeTheCurrentDirectoryAndEverythingAfterTheSeparator) {
  Options options;
  std::string error;
  // Everything after the first "--" goes to ShellArguments unread, even "--rom" and a second "--".
  // It is converted from UTF-8 to UTF-16, so the last argument's two bytes become one char16_t.
  ASSERT_TRUE(updsim::ParseCommandLine({"shell", "--profile", "p.json", "--rom", "rom.bin", "--cwd=fs0:\\tools",
                                        "pkg.efi", "--", "new image.bin", "--rom", "-g", "--", "\xC3\xA9"},
                                       &options, &error))
      << error;
  EXPECT_EQ(options.Kind, updsim::PackageKind::Shell);
  EXPECT_EQ(options.Package, "pkg.efi");
  EXPECT_EQ(options.Rom, "rom.bin") << "what follows -- is updshell's, not updsim's";
  EXPECT_EQ(options.Cwd, u"fs0:\\tools");
  EXPECT_EQ(options.ShellArguments,
            (std::vector<std::u16string>{u"new image.bin", u"--rom", u"-g", u"--", u"\u00E9"}));

  // The same Options object is parsed again, so this also checks that a new parse keeps no shell
  // arguments or current directory from the previous one.
  ASSERT_TRUE(updsim::ParseCommandLine({"shell", "--profile", "p", "--rom", "r", "pkg.efi"}, &options, &error));
  EXPECT_TRUE(options.ShellArguments.empty());
  EXPECT_TRUE(options.Cwd.empty());
}

struct RefusedCase {
  const char* Name;
  std::vector<std::string> Args;
  const char* Error;
};

// gtest uses this PrintTo to describe a parameter, so a failing case prints its Name rather than a
// raw byte dump.
void PrintTo(const RefusedCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Arguments after "--" are counted from 1, so the bad "\xC3" is argument 2. A PACKAGE.efi placed
// after "--" is only a shell argument, which leaves the package missing.
const RefusedCase kRefused[] = {
    {"CwdForLaunch", {"launch", "--cwd", "fs0:\\", "pkg.efi"}, "--cwd is an option of updsim shell"},
    {"SeparatorForLaunch", {"launch", "pkg.efi", "--", "-g"}, "-- and the arguments after it are for updsim shell"},
    {"CwdTwice", {"shell", "--cwd", "fs0:", "--cwd", "fs1:"}, "--cwd given twice"},
    {"ArgumentNotUtf8", {"shell", "pkg.efi", "--", "ok", "\xC3"},
     "argument 2 after --: not UTF-8 text of the Basic Multilingual Plane"},
    {"PackageAfterSeparator", {"shell", "--profile", "p", "--rom", "r", "--", "pkg.efi"}, "missing PACKAGE.efi"},
};

class UpdsimRefusedCommandLine : public testing::TestWithParam<RefusedCase> {};

TEST_P(UpdsimRefusedCommandLine, SaysWhy) {
  Options options;
  std::string error;
  EXPECT_FALSE(updsim::ParseCommandLine(GetParam().Args, &options, &error));
  EXPECT_EQ(error, GetParam().Error);
}

INSTANTIATE_TEST_SUITE_P(Updsim, UpdsimRefusedCommandLine, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.Name; });

// The path below the volume is rebuilt with backslashes once ".." is resolved. A file outside the
// volume keeps only its file name. "/srv/usb2" counts as outside "/srv/usb" even though its text
// starts with it.
TEST(UpdsimPackagePath, IsThePathBelowTheVolumeOrTheFileName) {
  EXPECT_EQ(updsim::PathOnVolume("/srv/usb", "/srv/usb/pkgs/new/pkg.efi"), u"\\pkgs\\new\\pkg.efi");
  EXPECT_EQ(updsim::PathOnVolume("/srv/usb/", "/srv/usb/../usb/pkg.efi"), u"\\pkg.efi");
  EXPECT_EQ(updsim::PathOnVolume("/srv/usb", "/home/me/Zephrun \xC3\xA9.efi"), u"\\Zephrun \u00E9.efi");
  EXPECT_EQ(updsim::PathOnVolume("/srv/usb", "/srv/usb2/pkg.efi"), u"\\pkg.efi");
}

}  // namespace
}  // namespace updsim_test
