// The image LoadPackageFD hands the update: the first packed image, or the
// one the multi-image selection named; damaged sections are refused
// without a read outside the file.
#include <gmock/gmock.h>

#include <functional>

#include "base/MemoryAllocation.h"
#include "driver/cmdline/Options.h"
#include "driver/package/Package.h"
#include "tests/driver/package/PackageFixture.h"

namespace {
using namespace packagetest;
using testing::HasSubstr;

// Each image has its own size and fill byte, so a comparison alone tells which one was returned.
const std::string kFirst(3000, '\x11');
const std::string kSecond(2000, '\x22');
const std::string kThird(1000, '\x33');

PackageContents ThreeImages() {
  PackageContents contents;
  contents.Images = {{"BIOS1.FD", kFirst}, {"BIOS2.FD", kSecond}, {"bios3.fd", kThird}};
  return contents;
}

class PackageImageTest : public PackageTest {
 protected:
  // LoadPackageImageNamed; the image's bytes, or nothing.
  bool Load(const std::u16string& Name, std::string* Image) {
    // On failure Image is left untouched; on success the driver's buffer is copied and then freed
    // with FreePool.
    UINT8* data = nullptr;
    UINT32 length = 0;
    if (!LoadPackageImageNamed(Name.c_str(), &data, &length)) {
      return false;
    }
    Image->assign(reinterpret_cast<const char*>(data), length);
    FreePool(data);
    return true;
  }
  // Every LoadPackageFD exit writes its reason in this closing log line, so a test can tell which
  // path ended the load.
  bool EndedWith(const std::string& Reason) const {
    return DebugLog().find("<=== LoadPackageFD (" + Reason + ")\r\n") != std::string::npos;
  }
};

struct NameCase {
  const char* Name;
  std::u16string Wanted;
  bool Found;
  // Points at one of the constants above when Found is true; it is null otherwise and never read.
  const std::string* Image;
  const char* Reason;
};

class PackageImageNames : public PackageImageTest, public testing::WithParamInterface<NameCase> {};

// Every case opens the same three-image package, so the logged image count is always 3.
TEST_P(PackageImageNames, PicksTheImageByNameCaseIgnored) {
  const NameCase& c = GetParam();
  ASSERT_TRUE(Open(BuildPackage(ThreeImages())));

  std::string image;
  EXPECT_EQ(Load(c.Wanted, &image), c.Found);

  if (c.Found) {
    EXPECT_EQ(image, *c.Image);
  }
  EXPECT_TRUE(EndedWith(c.Reason)) << DebugLog();
  EXPECT_THAT(DebugLog(), HasSubstr("Bios Count = 3\r\n"));
}

// An empty name and the first image's own name both take the first-image path. Other names must
// match a packed name whole, ignoring case, so "bios2" selects nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, PackageImageNames,
    testing::Values(NameCase{"NoSelection", u"", true, &kFirst, "Fist packed BIOS file loaded"},
                    NameCase{"First", u"bios1.fd", true, &kFirst, "Fist packed BIOS file loaded"},
                    NameCase{"Second", u"bios2.fd", true, &kSecond, "NOT 1st"},
                    NameCase{"Third", u"BIOS3.FD", true, &kThird, "NOT 1st"},
                    NameCase{"NoMatch", u"bios9.fd", false, nullptr, "NO match"},
                    NameCase{"PrefixIsNoMatch", u"bios2", false, nullptr, "NO match"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.Name; });

// The default contents hold a single image, BIOS1.FD, and it is returned even for a name that
// matches nothing.
TEST_F(PackageImageTest, OneImageIsTakenWhateverTheSelection) {
  ASSERT_TRUE(Open(BuildPackage({})));
  std::string image;
  EXPECT_TRUE(Load(u"other.fd", &image));
  EXPECT_EQ(image, kFirst);
  EXPECT_TRUE(EndedWith("Fist packed BIOS file loaded"));
}

// Overwriting the first signature byte hides the extended-pack header, so names can't be looked up
// and the first image comes back.
TEST_F(PackageImageTest, WithoutExtendedPackTheFirstImageIsTaken) {
  fixture::Bytes package = BuildPackage(ThreeImages());
  package[SectionOf(package, "$EXT_PACK").Offset] = '#';
  ASSERT_TRUE(Open(package));

  std::string image;
  EXPECT_TRUE(Load(u"bios2.fd", &image));
  EXPECT_EQ(image, kFirst);
  EXPECT_TRUE(EndedWith("Ext pack header NOT found"));
}

// Cutting the file at the package start leaves the bare shell; with no ROM pack header the load
// fails.
TEST_F(PackageImageTest, OutsidePackageModeThereIsNoImage) {
  const fixture::Bytes package = BuildPackage({});
  ASSERT_TRUE(Open(fixture::Bytes(package.begin(), package.begin() + parcelor::PackageStart(package.data(), package.size()))));
  std::string image;
  EXPECT_FALSE(Load(u"", &image));
  EXPECT_TRUE(EndedWith("ROM pack header NOT found"));
}

// Each mutation leaves a section whose fields lead outside the file; the
// file on the volume ends where the package ends, so ASan sees any read
// past it.
struct DamageCase {
  const char* Name;
  std::function<void(fixture::Bytes&)> Damage;
  std::u16string Wanted;
  // The section the screen error names, written with '#' where the packed signature has '$'.
  const char* Section;
};

class PackageImageDamage : public PackageImageTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(PackageImageDamage, IsRefusedWithAMessage) {
  fixture::Bytes package = BuildPackage(ThreeImages());
  // The package is damaged before Open, so the driver only ever sees the altered bytes.
  GetParam().Damage(package);
  ASSERT_TRUE(Open(package));

  std::string image;
  // Wanted decides which section the load reaches: an empty name stays on the ROM pack, while
  // bios2.fd and bios3.fd lead through the extended pack to the image sections.
  EXPECT_FALSE(Load(GetParam().Wanted, &image));
  EXPECT_THAT(Screen(), HasSubstr(std::string("Error: package section ") + GetParam().Section + " is damaged"));
}

// Looked up again on each call, so the offset follows the current bytes.
size_t At(const fixture::Bytes& Package, const std::string& Kind) { return SectionOf(Package, Kind).Offset; }

INSTANTIATE_TEST_SUITE_P(
    Sections, PackageImageDamage,
    testing::Values(
        DamageCase{"RomSizePastTheEnd",
                   [](fixture::Bytes& p) { fixture::Put32(p, At(p, "$ROM_PACK") + 13, 0xFFFFFFF0); }, u"",
                   "#ROM_PACK"},
        DamageCase{"RomOffsetPastTheEnd",
                   [](fixture::Bytes& p) { fixture::Put32(p, At(p, "$ROM_PACK") + 9, 0x80000000); }, u"",
                   "#ROM_PACK"},
        DamageCase{"RomHeaderCutShort", [](fixture::Bytes& p) { p.resize(At(p, "$ROM_PACK") + 100); }, u"",
                   "#ROM_PACK"},
        DamageCase{"EmptyFirstImage", [](fixture::Bytes& p) { fixture::Put32(p, At(p, "$ROM_PACK") + 13, 0); }, u"",
                   "#ROM_PACK"},
        DamageCase{"FirstNameUnterminated",
                   [](fixture::Bytes& p) {
                     // Fills the 64 bytes from offset 14 with letters, leaving no terminator
                     // inside them.
                     for (size_t i = 0; i < 64; i++) p[At(p, "$EXT_PACK") + 14 + i] = 'A';
                   },
                   u"bios2.fd", "#EXT_PACK"},
        DamageCase{"ImageSizePastTheEnd",
                   [](fixture::Bytes& p) { fixture::Put32(p, At(p, "$ROM_P01_") + 13, 0x7FFFFFFF); }, u"bios2.fd",
                   "#ROM_P"},
        DamageCase{"ImageNameUnterminated",
                   [](fixture::Bytes& p) {
                     // The same for the image section, 64 bytes from offset 17.
                     for (size_t i = 0; i < 64; i++) p[At(p, "$ROM_P01_") + 17 + i] = 'B';
                   },
                   u"bios3.fd", "#ROM_P"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.Name; });

}  // namespace
