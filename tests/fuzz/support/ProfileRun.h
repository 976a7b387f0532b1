// What the profile harnesses do with a profile that was accepted: publish
// its "$TELUX" mark and start a simulated BIOS on it, as simbios.efi and
// updsim do, and let the driver start against it.
#pragma once
#include "sim/bios/Profile.h"

namespace fuzzprofile {

// ROMs up to this size (the shipped profiles' 16 MiB) are allocated and the
// BIOS started on them; a larger profile is only checked, which keeps every
// input fast.
constexpr UINT32 kLargestStartedRom = 0x1000000;

// Stops the process when the profile was accepted but the BIOS refuses it.
void StartBios(const SIM_BIOS_PROFILE& Profile);

}  // namespace fuzzprofile
