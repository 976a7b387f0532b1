// simbios-profile: checks a JSON platform profile and writes its binary
// form, the file simbios.efi reads from the test disk.
#include <cstdio>
#include <string>

#include "sim/bios/host/ProfileJson.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: simbios-profile PROFILE.json OUTPUT.bin\n");
    return 2;
  }
  SIM_BIOS_PROFILE profile;
  std::string error;
  if (!simbios::LoadProfileJson(argv[1], &profile, &error) || !simbios::WriteProfileBinary(argv[2], profile, &error)) {
    std::fprintf(stderr, "simbios-profile: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
