// The members of a JSON profile that say what the BIOS answers: platform,
// handshake, platformInfo, flashPart, romMaps and descriptorRegions.
#pragma once
#include "sim/bios/Profile.h"
#include "sim/bios/host/JsonFields.h"

namespace simbios {

// The top-level keys ReadAnswers reads.
#define SIMBIOS_ANSWER_KEYS "platform", "handshake", "platformInfo", "flashPart", "romMaps", "descriptorRegions"

void ReadAnswers(const json& root, SIM_BIOS_PROFILE* profile);

}  // namespace simbios
