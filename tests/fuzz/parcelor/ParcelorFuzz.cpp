// parcelor's readers of an arbitrary file: the container scan (from a PE
// image's last section, or from the start of any other file), the shell
// package sections and the restored INI pack, and the list and extract
// commands over the file as a user runs them.
//
// Input: the file.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fuzz/support/FuzzPlatform.h"
#include "tools/parcelor/Cli.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/ShellPackage.h"
#include "tools/parcelor/Tags.h"

namespace {
// Every container and section the readers report lies inside the file.
void CheckInside(const uint8_t* Data, size_t Size) {
  const size_t start = parcelor::PackageStart(Data, Size);
  if (start > Size) {
    fuzzsupport::FuzzFail("the package start lies past the end of the file");
  }
  const parcelor::ContainerScan scan = parcelor::ScanContainers(Data, start);
  for (const fixture::ContainerInfo& info : scan.Containers) {
    if (info.DataOffset() > start || start - info.DataOffset() < info.DataLength) {
      fuzzsupport::FuzzFail("a listed container runs past the part of the file scanned");
    }
  }
  for (const parcelor::PackageSection& section : parcelor::ScanPackageSections(Data, Size)) {
    const bool data = section.Kind != "$EXT_PACK" && !section.Skipped;
    if (section.Problem.empty() && data && (section.DataOffset > Size || Size - section.DataOffset < section.Size)) {
      fuzzsupport::FuzzFail("a package section said to fit runs past the end of the file");
    }
  }
  if (const auto text = parcelor::PackageIniText(Data, Size)) {
    if (text->size() > Size) {
      fuzzsupport::FuzzFail("the INI text is larger than the file");
    }
  }
}

void Run(const std::vector<std::string>& Args) {
  std::ostringstream out;
  std::ostringstream err;
  parcelor::RunParcelor(Args, out, err);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // A scratch directory for the files the commands read and write.
  const std::filesystem::path& scratch = fuzzsupport::FuzzPlatform::Get(nullptr, true).Scratch();
  CheckInside(Data, Size);
  const std::filesystem::path input = scratch / "input.bin";
  const std::filesystem::path output = scratch / "output.bin";
  {
    std::ofstream file(input, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
  }
  Run({"list", input.string()});
  Run({"extract", input.string(), parcelor::kBiosImageTag, output.string()});
  Run({"extract", input.string(), "image:BIOS2.FD", output.string()});
  Run({"extract", input.string(), "resource:FwUpdLcl.efi", output.string()});
  std::filesystem::remove(output);
  return 0;
}
