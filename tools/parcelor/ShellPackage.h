// Shell packages: updshell (carrying its engine) with the package sections
// appended after its last byte, and the same sections read back for
// listing and extraction. The shell's own bytes stay as they are: the
// driver reads its application file back from disk and searches the whole
// of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/fixture/Bytes.h"
#include "tools/parcelor/Package.h"

namespace parcelor {

struct NamedInput {
  std::string Name;  // the name the package gives it
  InputFile File;
};

struct ShellPackageInputs {
  InputFile Shell;                 // updshell carrying its engine
  std::vector<NamedInput> Images;  // the first is the "$ROM_PACK" image
  std::optional<InputFile> Ini;
  std::string Options;  // appended to the command line, at most 48 characters
  std::string Permit;   // the permitted options, at most 255 characters
  std::vector<NamedInput> Resources;
};

// Layout: the shell's bytes, the headers ("$ROM_PACK", "$INI_PACK",
// "$EXT_PACK", "$ROM_Pnn_"), the resources (header and data), then the
// image data and the INI data. Every header comes before any packed data,
// so the first occurrence of each signature is the package's own. Fails,
// saying why, on anything the driver could not read as given.
bool PackShellPackage(const ShellPackageInputs& In, fixture::Bytes* Out, std::string* Error);

struct PackageSection {
  std::string Kind;  // the signature
  size_t Offset = 0;  // of the header
  size_t DataOffset = 0;
  uint64_t Size = 0;  // of the data, or the image count of "$EXT_PACK"
  std::string Name;
  bool Skipped = false;  // a resource with a wrong check word, which the driver passes over
  std::string Problem;   // empty when the section fits in the file
};

// The sections the driver would find, in the order it looks for them.
std::vector<PackageSection> ScanPackageSections(const uint8_t* Data, size_t Size);

// Where the package sections begin (the size of the shell part): the
// first signature of any section, or Size without one.
size_t PackageStart(const uint8_t* Data, size_t Size);

// The restored INI text of a package, nullopt without a usable pack.
std::optional<fixture::Bytes> PackageIniText(const uint8_t* Data, size_t Size);

}  // namespace parcelor
