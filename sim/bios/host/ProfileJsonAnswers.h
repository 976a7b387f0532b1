// The members of a JSON profile that say what the BIOS answers: platform,
// handshake, platformInfo, flashPart, romMaps, descriptorRegions,
// permissions, companions and secureFlash.
#pragma once
#include "sim/bios/Profile.h"
#include "sim/bios/host/JsonFields.h"

namespace simbios {

// The top-level keys ReadAnswers reads.
#define SIMBIOS_ANSWER_KEYS \
  "platform", "handshake", "platformInfo", "flashPart", "romMaps", "descriptorRegions", "permissions", \
      "companions", "secureFlash"

void ReadAnswers(const json& root, SIM_BIOS_PROFILE* profile);
// "supported": false sets lacksBits in *lacks (the BIOS has none of those
// sub-functions); true clears them.
void ReadSupported(const json& object, const std::string& path, UINT32 lacksBits, UINT32* lacks);
// "permissions": 19h, 1Ah, 44h and 45h (ProfileJsonPermissions.cpp).
void ReadPermissions(const json& root, SIM_BIOS_PROFILE* profile);
// "companions": 20h, 21h, 32h, 41h, 42h and 49h (ProfileJsonCompanions.cpp).
void ReadCompanions(const json& root, SIM_BIOS_PROFILE* profile);
// "secureFlash": 48h and 4Ch (ProfileJsonCompanions.cpp).
void ReadSecureFlash(const json& root, SIM_BIOS_PROFILE* profile);

}  // namespace simbios
