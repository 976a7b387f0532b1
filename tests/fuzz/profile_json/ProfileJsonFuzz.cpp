// The JSON platform profile loader of the host tools (updsim,
// simbios-profile): the JSON text, every member checked against its range,
// the machine facts. A profile it accepts is written in the binary form
// simbios.efi reads, which must read it back; a simulated BIOS starts on it
// and the driver starts against that BIOS.
//
// Input: the JSON text.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/bios/ProfileBinary.h"
#include "sim/bios/host/ProfileJson.h"
#include "tests/fuzz/support/FuzzPlatform.h"
#include "tests/fuzz/support/ProfileRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  SIM_BIOS_PROFILE profile{};
  hostenv::MachineFacts machine;
  std::string error;
  if (!simbios::ParseProfileJson(text, &profile, &machine, &error)) {
    if (error.empty()) {
      fuzzsupport::FuzzFail("a refused profile gives no reason");
    }
    return 0;
  }
  const std::vector<uint8_t> binary = simbios::EncodeProfileBinary(profile);
  SIM_BIOS_PROFILE decoded{};
  if (SimBiosProfileDecode(binary.data(), binary.size(), &decoded) != SIM_BIOS_PROFILE_FILE_OK) {
    fuzzsupport::FuzzFail("simbios.efi refuses the binary form of an accepted profile");
  }
  fuzzprofile::StartBios(decoded);
  return 0;
}
