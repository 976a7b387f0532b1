/*
 * Helpers that build update packages with the parcelor library, and a fixture that shows them to
 * the driver as the application file on the USB volume. BuildPackage packs the shell with its
 * engine plus the given images, resources, INI, option and permit texts. SectionOf and
 * ResourceSection let tests find single sections or forge new ones. PackageTest points the driver
 * at the volume root, turns debug output on and releases the package after each test.
 */
#include "tests/driver/package/PackageFixture.h"

#include "driver/core/Debug.h"
#include "driver/core/HostValues.h"
#include "driver/package/Package.h"
#include "tests/support/ProductImages.h"

namespace packagetest {

const char PackageTest::kApplication[] = "updshell.efi";

namespace {
parcelor::NamedInput Named(const Item& Entry) {
  return {Entry.Name, {Entry.Name, fixture::Bytes(Entry.Bytes.begin(), Entry.Bytes.end())}};
}
}  // namespace

fixture::Bytes BuildPackage(const PackageContents& Contents) {
  // Static, so the shell is packed once per process and every later call reuses it.
  static const fixture::Bytes shell = testsupport::PackShell(testsupport::PackShellEngine());
  parcelor::ShellPackageInputs in;
  in.Shell = {"updshell.efi", shell};
  for (const Item& image : Contents.Images) {
    in.Images.push_back(Named(image));
  }
  for (const Item& resource : Contents.Resources) {
    in.Resources.push_back(Named(resource));
  }
  // An empty Ini string means no INI section at all, not an empty one.
  if (!Contents.Ini.empty()) {
    in.Ini = parcelor::InputFile{"platform.ini", fixture::Bytes(Contents.Ini.begin(), Contents.Ini.end())};
  }
  in.Options = Contents.Options;
  in.Permit = Contents.Permit;
  fixture::Bytes out;
  std::string error;
  EXPECT_TRUE(parcelor::PackShellPackage(in, &out, &error)) << error;
  return out;
}

parcelor::PackageSection SectionOf(const fixture::Bytes& Package, const std::string& Kind) {
  for (const parcelor::PackageSection& section : parcelor::ScanPackageSections(Package.data(), Package.size())) {
    if (section.Kind == Kind) {
      return section;
    }
  }
  // A missing section is recorded as a test failure, but the caller still gets back a
  // default-constructed section.
  ADD_FAILURE() << "no " << Kind << " section";
  return {};
}

fixture::Bytes ResourceSection(const std::string& Name, const std::string& Data, uint16_t Check) {
  // Layout: a 10-byte signature, a 16-bit check word at 10, a 32-bit data length at 12, and a name
  // field from 16 up to the data at 64. For "ME.bin" with "data" the buffer is 68 bytes; zero fill
  // terminates the name.
  fixture::Bytes out(64 + Data.size(), 0);
  fixture::PutBytes(out, 0, reinterpret_cast<const uint8_t*>("$EXT_RESRC"), 10);
  fixture::Put16(out, 10, Check);
  fixture::Put32(out, 12, static_cast<uint32_t>(Data.size()));
  fixture::PutBytes(out, 16, reinterpret_cast<const uint8_t*>(Name.data()), Name.size());
  fixture::PutBytes(out, 64, reinterpret_cast<const uint8_t*>(Data.data()), Data.size());
  return out;
}

void PackageTest::SetUp() {
  ConfigTest::SetUp();
  SetCurrentDirectory(const_cast<CHAR16*>(u"fs0:\\"));
  SetDebugSwitch(TRUE);
}

void PackageTest::TearDown() {
  ReleasePackage();
  ConfigTest::TearDown();
}

bool PackageTest::Open(const fixture::Bytes& File) {
  PutFile("usb", kApplication, std::string(File.begin(), File.end()));
  SetApplication(u"fs0:updshell");
  return SetPackageStatus() != FALSE;
}

std::string PackageTest::Screen() const { return const_cast<hostenv::Environment&>(Env).Screen().PlainTranscript(); }

}  // namespace packagetest
