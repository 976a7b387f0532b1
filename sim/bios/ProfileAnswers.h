// The part of the profile that says what the BIOS answers (platform,
// handshake, maps, permissions, companions): its defaults and its
// consistency checks, for Profile.cpp.
#pragma once
#include "sim/bios/Profile.h"

inline BOOLEAN SimBiosIsFlag(UINT8 Value) { return Value == 0 || Value == 1; }

VOID SimBiosProfileSetAnswerDefaults(SIM_BIOS_PROFILE* Profile);

// NULL when consistent, else the problem, named by its profile key. Needs
// a ROM size that has passed its own check.
const CHAR8* SimBiosProfileCheckAnswers(const SIM_BIOS_PROFILE* Profile);

// The companion firmware and extra data answers (ProfileCompanions.cpp).
VOID SimBiosProfileSetCompanionDefaults(SIM_BIOS_COMPANIONS* Companions);
const CHAR8* SimBiosProfileCheckCompanions(const SIM_BIOS_COMPANIONS* Companions);

// The secure flash answers (ProfileSecureFlash.cpp).
VOID SimBiosProfileSetSecureFlashDefaults(SIM_BIOS_SECURE_FLASH* SecureFlash);
const CHAR8* SimBiosProfileCheckSecureFlash(const SIM_BIOS_SECURE_FLASH* SecureFlash);
