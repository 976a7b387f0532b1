// What the simulated BIOS gets from the host environment: the arena's
// 32-bit addresses as pointers, heap storage for its call log, and a loud
// stop on a broken set-up.
#pragma once
#include "sim/bios/Environment.h"

namespace hostenv {

SIM_BIOS_ENVIRONMENT ArenaSimBiosEnvironment();

}  // namespace hostenv
