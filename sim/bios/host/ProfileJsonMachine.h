// The "machine" member of a JSON profile: facts about the machine beneath
// the firmware for the host environment (docs/profiles.md). They stay out
// of SIM_BIOS_PROFILE and so out of the binary form simbios.efi reads.
#pragma once
#include <nlohmann/json.hpp>

#include "sim/uefi/MachineFacts.h"

namespace simbios {

// Reads root's "machine" member into *facts (left empty when there is
// none); throws ProfileError naming the key at the first wrong value.
void ReadMachine(const nlohmann::json& root, hostenv::MachineFacts* facts);

}  // namespace simbios
