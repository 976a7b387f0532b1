// The binary platform profile that simbios.efi reads from its disk: the
// file header (magic, version, sizes, checksum) and the profile's own
// consistency check. A simulated BIOS starts on a profile it accepts, and
// the driver starts against that BIOS.
//
// Each input is read twice: as a whole file, and as the profile bytes
// behind a header made right for them, so that the mutations also reach
// the consistency check behind the checksum.
//
// Input: a profile file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/bios/ProfileBinary.h"
#include "tests/fuzz/support/ProfileRun.h"

namespace {
void Read(const uint8_t* File, size_t Size) {
  SIM_BIOS_PROFILE profile{};
  if (SimBiosProfileDecode(File, Size, &profile) == SIM_BIOS_PROFILE_FILE_OK) {
    fuzzprofile::StartBios(profile);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  Read(Data, Size);
  // The bytes after the header, or all of them for a shorter input.
  const size_t skip = Size >= sizeof(SIM_BIOS_PROFILE_FILE_HEADER) ? sizeof(SIM_BIOS_PROFILE_FILE_HEADER) : 0;
  SIM_BIOS_PROFILE body{};
  std::memcpy(&body, Data + skip, std::min(Size - skip, sizeof(body)));
  std::vector<uint8_t> file(SIM_BIOS_PROFILE_FILE_SIZE);
  SIM_BIOS_PROFILE_FILE_HEADER header;
  SimBiosProfileFileHeader(&body, &header);
  std::memcpy(file.data(), &header, sizeof(header));
  std::memcpy(file.data() + sizeof(header), &body, sizeof(body));
  Read(file.data(), file.size());
  return 0;
}
