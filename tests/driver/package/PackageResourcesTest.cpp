// Resources written out by name and -extrFD writing every packed image.
#include <gmock/gmock.h>

#include "base/BaseString.h"
#include "driver/cmdline/Options.h"
#include "driver/package/Package.h"
#include "tests/driver/package/PackageFixture.h"

namespace {
using namespace packagetest;
using testing::HasSubstr;

class PackageResourceTest : public PackageTest {
 protected:
  // A package with the default single image plus the given resources, in that order.
  fixture::Bytes WithResources(const std::vector<Item>& Resources) {
    PackageContents contents;
    contents.Resources = Resources;
    return BuildPackage(contents);
  }
  // Adds a forged section at the very end of the file, after every section parcelor wrote.
  static void Append(fixture::Bytes& Package, const fixture::Bytes& Section) {
    Package.insert(Package.end(), Section.begin(), Section.end());
  }
};

TEST_F(PackageResourceTest, WritesTheNamedResourceCaseIgnored) {
  ASSERT_TRUE(Open(WithResources({{"FwUpdLcl.efi", "tool bytes"}, {"ME.bin", std::string(5000, '\x4D')}})));

  // The lookup ignores case, yet the file is written under the name asked for, not under the
  // packed one.
  EXPECT_TRUE(GetResourceFile("me.BIN"));

  EXPECT_EQ(FileBytes("usb", "me.BIN"), std::string(5000, '\x4D'));
  // Each resource that doesn't match leaves a line with its index and both names; here
  // FwUpdLcl.efi is index 1.
  EXPECT_THAT(DebugLog(), HasSubstr("not matched. (1)(FwUpdLcl.efi/me.BIN)\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr("resource file saved. (me.BIN)\r\n"));
}

TEST_F(PackageResourceTest, ReplacesALongerFileOfThatName) {
  PutFile("usb", "ME.bin", std::string(9000, 'x'));
  // A 9000-byte file already sits there, and it must be replaced whole so no tail of the old
  // content survives after the 5 new bytes.
  ASSERT_TRUE(Open(WithResources({{"ME.bin", "short"}})));
  EXPECT_TRUE(GetResourceFile("ME.bin"));
  EXPECT_EQ(FileBytes("usb", "ME.bin"), "short");
}

TEST_F(PackageResourceTest, MissingResourceIsADebugLineOnly) {
  ASSERT_TRUE(Open(WithResources({{"FwUpdLcl.efi", "tool"}})));
  // The failure writes no file and puts nothing about it on the screen.
  EXPECT_FALSE(GetResourceFile("ME.bin"));
  EXPECT_FALSE(HasFile("usb", "ME.bin"));
  EXPECT_THAT(DebugLog(), HasSubstr("resource not found. (ME.bin)\r\n"));
  EXPECT_THAT(Screen(), testing::Not(HasSubstr("ME.bin")));
}

// A byte-swapped check word is passed over; of two valid resources with
// one name the first one counts.
TEST_F(PackageResourceTest, SkipsAWrongCheckWordAndTakesTheFirstValid) {
  fixture::Bytes package = WithResources({{"ME.bin", "first"}});
  Append(package, ResourceSection("ME.bin", "second"));
  Append(package, ResourceSection("me.bin", "third"));
  ASSERT_TRUE(Open(package));
  EXPECT_TRUE(GetResourceFile("ME.bin"));
  EXPECT_EQ(FileBytes("usb", "ME.bin"), "first");

  // Byte-swapping the packed resource's check word makes the driver skip it and fall through to
  // the first appended section, "second". "third" still loses, because the earlier valid one wins.
  fixture::Put16(package, SectionOf(package, "$EXT_RESRC").Offset + 10, 0xAA55);
  // Released before reopening, so Open reads the changed bytes.
  ReleasePackage();
  ASSERT_TRUE(Open(package));
  EXPECT_TRUE(GetResourceFile("ME.bin"));
  EXPECT_EQ(FileBytes("usb", "ME.bin"), "second");
  EXPECT_THAT(DebugLog(), HasSubstr("Verify code fail. (0xaa55)\r\n"));
}

TEST_F(PackageResourceTest, ResourceRunningPastTheFileIsRefused) {
  fixture::Bytes package = WithResources({});
  fixture::Bytes section = ResourceSection("ME.bin", "data");
  // Claims 5000 data bytes where only 4 follow, so the data would run past the end of the file.
  fixture::Put32(section, 12, 5000);
  Append(package, section);
  ASSERT_TRUE(Open(package));

  EXPECT_FALSE(GetResourceFile("ME.bin"));
  EXPECT_FALSE(HasFile("usb", "ME.bin"));
  EXPECT_THAT(Screen(), HasSubstr("Error: package section #EXT_RESRC is damaged"));
}

TEST_F(PackageResourceTest, HeaderCutByTheEndOfTheFileIsRefused) {
  fixture::Bytes package = WithResources({});
  const fixture::Bytes section = ResourceSection("ME.bin", "");
  package.insert(package.end(), section.begin(), section.begin() + 30);
  ASSERT_TRUE(Open(package));
  EXPECT_FALSE(GetResourceFile("ME.bin"));
}

class ExtractTest : public PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    // Extracted images go to the OUT directory on the volume.
    StrCpyS(gOptions.ExtractDirectory, EXTRACT_DIRECTORY_CHARS, u"OUT");
  }
};

TEST_F(ExtractTest, WritesEveryPackedImageByteEqual) {
  PackageContents contents;
  // Sizes run from 10 bytes to 70000, and each image must arrive byte-equal.
  contents.Images = {{"BIOS1.FD", std::string(3000, '\x11')}, {"b2.bin", std::string(10, '\x22')},
                 {"Third.rom", std::string(70000, '\x33')}};
  ASSERT_TRUE(Open(BuildPackage(contents)));

  ExtractPackageImages();

  for (const Item& image : contents.Images) {
    EXPECT_EQ(FileBytes("usb", "OUT/" + image.Name), image.Bytes) << image.Name;
    // The screen line joins directory and name with a backslash, while the test reads the volume
    // with '/'.
    EXPECT_THAT(Screen(), HasSubstr("       extracts to... OUT\\" + image.Name + "\n"));
  }
  EXPECT_THAT(DebugLog(), HasSubstr("FD Count (3)\r\n"));
}

TEST_F(ExtractTest, OutsidePackageModeOnlyTheErrorIsShown) {
  const fixture::Bytes package = BuildPackage({});
  ASSERT_TRUE(Open(fixture::Bytes(package.begin(), package.begin() + parcelor::PackageStart(package.data(), package.size()))));

  ExtractPackageImages();

  // Outside package mode the error is printed and no OUT directory is created.
  EXPECT_THAT(Screen(), HasSubstr("\n\n       Error:\n       command -extrFD supports in package mode ONLY.\n"));
  EXPECT_FALSE(HasFile("usb", "OUT"));
}

TEST_F(ExtractTest, PackageWithoutExtendedPackIsInvalid) {
  fixture::Bytes package = BuildPackage({});
  package[SectionOf(package, "$EXT_PACK").Offset] = '#';
  ASSERT_TRUE(Open(package));

  ExtractPackageImages();

  EXPECT_THAT(Screen(), HasSubstr("Package invalid. specific version of Parcelor is required for command"));
  // The debug line names the #EXT_PACK signature that was looked for and not found.
  EXPECT_THAT(DebugLog(), HasSubstr("signature #EXT_PACK |N.FUD|\r\n"));
}

// A packed name is a file name in the target directory, never a path.
TEST_F(ExtractTest, NameWithAPathIsNotWritten) {
  PackageContents contents;
  contents.Images = {{"BIOS1.FD", "one"}, {"xxevil.fd", "two"}};
  fixture::Bytes package = BuildPackage(contents);
  // The second image's name starts 17 bytes into its section. The edits turn "xxevil.fd" into
  // "..\evil.fd", and erasing the byte at name+63 after the insert keeps the section length
  // unchanged.
  const size_t name = SectionOf(package, "$ROM_P01_").Offset + 17;
  package[name] = '.';
  package[name + 1] = '.';
  package.insert(package.begin() + static_cast<std::ptrdiff_t>(name + 2), '\\');
  package.erase(package.begin() + static_cast<std::ptrdiff_t>(name + 63));
  ASSERT_TRUE(Open(package));

  ExtractPackageImages();

  EXPECT_EQ(FileBytes("usb", "OUT/BIOS1.FD"), "one");
  // The escaped path would put evil.fd at the volume root; the first image, which comes earlier,
  // is still written.
  EXPECT_FALSE(HasFile("usb", "evil.fd"));
  EXPECT_THAT(Screen(), HasSubstr("extract FD fail."));
}

}  // namespace
