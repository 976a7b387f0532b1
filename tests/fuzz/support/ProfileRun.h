// What the profile harnesses do with a profile that was accepted: start a
// simulated BIOS on it and publish its "$TELUX" mark, as simbios.efi and
// updsim do.
#pragma once
#include "sim/bios/Profile.h"

namespace fuzzprofile {

// ROMs up to this size are allocated and the BIOS started on them; a
// larger profile is only checked, which keeps every input fast.
constexpr UINT32 kLargestStartedRom = 0x100000;

// Stops the process: the profile was accepted but the BIOS refuses it.
void StartBios(const SIM_BIOS_PROFILE& Profile);

}  // namespace fuzzprofile
