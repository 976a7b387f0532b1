// Package mode and the INI pack: what SetPackageStatus decides from the
// application file, and the application name taken from argument 0.
#include <gmock/gmock.h>

#include "driver/config/Settings.h"
#include "driver/config/Sources.h"
#include "driver/package/Package.h"
#include "tests/driver/package/PackageFixture.h"

namespace {
using namespace packagetest;
using testing::HasSubstr;

// The last line carries bytes outside printable ASCII, some with the high bit set, and the INI
// pack must return them unchanged.
const char kIni[] = "[Log_file]\r\nFlag=1\r\n[ForceFlash]\r\nALL=1\r\n; every byte value survives: \x01\xFE\x80\x7F\r\n";

struct NameCase {
  const char* Name;
  std::u16string Argument;
  std::u16string Expected;
};

class ApplicationNameTest : public PackageTest, public testing::WithParamInterface<NameCase> {};

TEST_P(ApplicationNameTest, TakesTheTextAfterTheFirstColonWithItsExtension) {
  SetApplication(GetParam().Argument.c_str());
  EXPECT_EQ(std::u16string(GetApplicationName()), GetParam().Expected);
  EXPECT_THAT(DebugLog(), HasSubstr(" SetApplication (" + drivertest::Ascii(GetParam().Expected) + ")\r\n"));
}

// A bare name gains ".efi", and an existing extension is kept in its own case. Everything up to
// the first colon is dropped, so "fs0:a:b" becomes "a:b.efi".
INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationNameTest,
    testing::Values(NameCase{"Bare", u"updshell", u"updshell.efi"},
                    NameCase{"WithExtension", u"updshell.efi", u"updshell.efi"},
                    NameCase{"UpperCaseExtension", u"UPDSHELL.EFI", u"UPDSHELL.EFI"},
                    NameCase{"Mapped", u"fs0:\\tools\\updshell.efi", u"\\tools\\updshell.efi"},
                    NameCase{"OnlyFirstColon", u"fs0:a:b", u"a:b.efi"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.Name; });

TEST_F(PackageTest, PlainApplicationLeavesPackageModeOffWithoutIni) {
  const fixture::Bytes package = BuildPackage({});
  // PackageStart gives the size of the shell alone, so cutting there yields an application with no
  // package sections.
  const size_t shellSize = parcelor::PackageStart(package.data(), package.size());

  // Open still succeeds: a plain application is not an error, it just isn't a package.
  EXPECT_TRUE(Open(fixture::Bytes(package.begin(), package.begin() + shellSize)));

  EXPECT_FALSE(IsPackageMode());
  // Seeded with 7, so the check below proves the call writes zero when there is no INI pack.
  UINT32 length = 7;
  EXPECT_EQ(GetPackageIniText(&length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_STREQ(GetPackageOptionText(), "");
}

TEST_F(PackageTest, MissingApplicationFileLeavesPackageModeOff) {
  SetApplication(u"absent");
  // SetPackageStatus fails when the file can't be read, and package mode stays off.
  EXPECT_FALSE(SetPackageStatus());
  EXPECT_FALSE(IsPackageMode());
}

TEST_F(PackageTest, RomPackTurnsPackageModeOnWithItsTexts) {
  PackageContents contents;
  contents.Options = "-n -bios";
  contents.Permit = "-n -bios -all";
  // The option text and the permitted option list are kept apart and returned unchanged.
  EXPECT_TRUE(Open(BuildPackage(contents)));

  EXPECT_TRUE(IsPackageMode());
  EXPECT_STREQ(GetPackageOptionText(), "-n -bios");
  EXPECT_STREQ(GetPackagePermittedOptions(), "-n -bios -all");
  EXPECT_THAT(DebugLog(), HasSubstr("signature #ROM_PACK found. (0x"));
  EXPECT_THAT(DebugLog(), HasSubstr("===== ROM PACK Info =====\r\n"));
}

// What parcelor scrambles the driver restores, byte for byte.
TEST_F(PackageTest, IniPackRestoresParcelorsText) {
  PackageContents contents;
  contents.Ini = kIni;
  EXPECT_TRUE(Open(BuildPackage(contents)));

  UINT32 length = 0;
  const CHAR8* text = GetPackageIniText(&length);
  ASSERT_NE(text, nullptr);
  // The returned length covers the text exactly, so the comparison takes that many bytes instead
  // of relying on a terminator.
  EXPECT_EQ(std::string(text, length), kIni);
  EXPECT_THAT(DebugLog(), HasSubstr("===== INI PACK Info =====\r\n"));
}

TEST_F(PackageTest, IniPackWithoutRomPackIsReadOutsidePackageMode) {
  PackageContents contents;
  contents.Ini = kIni;
  fixture::Bytes package = BuildPackage(contents);
  package[SectionOf(package, "$ROM_PACK").Offset] = '#';

  EXPECT_TRUE(Open(package));

  EXPECT_FALSE(IsPackageMode());
  UINT32 length = 0;
  const CHAR8* text = GetPackageIniText(&length);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, length), kIni);
}

// Package mode takes its settings from the INI pack alone, not from a
// platform.ini beside it.
TEST_F(PackageTest, PackageConfigurationIsTheIniPack) {
  // This platform.ini sets ALL=0, so the expected 1 can only come from the INI pack.
  PutFile("usb", "platform.ini", "[ForceFlash]\r\nALL=0\r\n");
  PackageContents contents;
  contents.Ini = kIni;
  ASSERT_TRUE(Open(BuildPackage(contents)));
  // Resets the configuration first, so nothing left from an earlier load can satisfy the check.
  InitialIniStructure();

  EXPECT_TRUE(LoadConfigFromPackage());

  EXPECT_EQ(gSettings.ForceFlash.ALL, 1);
  EXPECT_THAT(DebugLog(), HasSubstr("ref. configure | ext|\r\n"));
}

TEST_F(PackageTest, IniPackRunningPastTheFileRefusesTheConfiguration) {
  PackageContents contents;
  contents.Ini = kIni;
  fixture::Bytes package = BuildPackage(contents);
  // A size of 0x7FFFFFFF makes the INI data run past the end of the file. The pack is then marked
  // damaged, its text is withheld even when no length pointer is passed, and loading the
  // configuration fails.
  fixture::Put32(package, SectionOf(package, "$INI_PACK").Offset + 13, 0x7FFFFFFF);
  ASSERT_TRUE(Open(package));

  EXPECT_TRUE(IsPackageIniDamaged());
  EXPECT_EQ(GetPackageIniText(nullptr), nullptr);
  EXPECT_FALSE(LoadConfigFromPackage());
  EXPECT_THAT(Screen(), HasSubstr("Error: package section #INI_PACK is damaged"));
}

}  // namespace
