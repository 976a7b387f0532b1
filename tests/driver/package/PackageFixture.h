// The package code called directly: the application file "updshell.efi"
// lies on the USB volume's root (the current directory), built by
// parcelor's library from updshell carrying its engine, or damaged on
// purpose by the test. The debug log is on at level 4.
#pragma once
#include <string>
#include <vector>

#include "tests/driver/config/ConfigFixture.h"
#include "tools/parcelor/ShellPackage.h"

namespace packagetest {

// "NAME=bytes" pairs in package order.
struct Item {
  std::string Name;
  std::string Bytes;
};

struct PackageContents {
  std::vector<Item> Images = {{"BIOS1.FD", std::string(3000, '\x11')}};
  std::string Ini;  // none when empty
  std::string Options;
  std::string Permit;
  std::vector<Item> Resources;
};

// updshell (with its engine) and the sections of Contents, as parcelor packs them.
fixture::Bytes BuildPackage(const PackageContents& Contents);
// The section of Kind in Package (first one); fails the test without one.
parcelor::PackageSection SectionOf(const fixture::Bytes& Package, const std::string& Kind);
// A resource header and its data, as parcelor writes one.
fixture::Bytes ResourceSection(const std::string& Name, const std::string& Data, uint16_t Check = 0x55AA);

class PackageTest : public ConfigTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts File as the application file, names it with SetApplication and
  // runs SetPackageStatus.
  bool Open(const fixture::Bytes& File);
  std::string Screen() const;
  std::string DebugLog() const { return Log("usb"); }

  static const char kApplication[];
};

}  // namespace packagetest
