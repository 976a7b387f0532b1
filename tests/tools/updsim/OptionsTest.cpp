// The command line read into options: volumes and their kinds, the keys
// TEXT stands for, both option spellings.
#include <gtest/gtest.h>

#include "tools/updsim/Options.h"
#include "tools/updsim/Run.h"

namespace updsim_test {
namespace {

using updsim::Options;

TEST(UpdsimOptions, ReadsEveryOptionInBothSpellings) {
  Options options;
  std::string error;
  ASSERT_TRUE(updsim::ParseCommandLine({"launch", "--profile=p.json", "--rom", "rom.bin", "--out-rom", "out.bin",
                                        "--volume", "a", "--volume=b,sata", "--volume", "c,d,hdd", "--volume",
                                        "e,emmc", "--report", "r.json", "pkg.efi", "--volume", "f,usb"},
                                       &options, &error))
      << error;
  EXPECT_EQ(options.Profile, "p.json");
  EXPECT_EQ(options.Rom, "rom.bin");
  EXPECT_EQ(options.OutRom, "out.bin");
  EXPECT_EQ(options.Report, "r.json");
  EXPECT_EQ(options.Package, "pkg.efi");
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
}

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

INSTANTIATE_TEST_SUITE_P(Updsim, UpdsimKeys, testing::ValuesIn(kKeys),
                         [](const testing::TestParamInfo<KeysCase>& info) { return info.param.Name; });

TEST(UpdsimKeysRefused, BrokenTextIsRefused) {
  for (const std::string& text : {std::string("a\\"), std::string("\\t"), std::string("\xC3"),
                                 std::string("\xF0\x9F\x98\x80")}) {
    std::vector<EFI_INPUT_KEY> keys;
    std::string error;
    EXPECT_FALSE(updsim::ParseKeys(text, &keys, &error)) << text;
    EXPECT_EQ(error.rfind("--keys: ", 0), 0u) << error;
  }
}

TEST(UpdsimPackagePath, IsThePathBelowTheVolumeOrTheFileName) {
  EXPECT_EQ(updsim::PathOnVolume("/srv/usb", "/srv/usb/pkgs/new/pkg.efi"), u"\\pkgs\\new\\pkg.efi");
  EXPECT_EQ(updsim::PathOnVolume("/srv/usb/", "/srv/usb/../usb/pkg.efi"), u"\\pkg.efi");
  EXPECT_EQ(updsim::PathOnVolume("/srv/usb", "/home/me/Zephrun \xC3\xA9.efi"), u"\\Zephrun \u00E9.efi");
  EXPECT_EQ(updsim::PathOnVolume("/srv/usb", "/srv/usb2/pkg.efi"), u"\\pkg.efi");
}

}  // namespace
}  // namespace updsim_test
