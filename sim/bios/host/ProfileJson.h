// Host side of platform profiles: the JSON profile file (docs/profiles.md)
// read into SIM_BIOS_PROFILE and the host machine facts, and the binary
// form written for simbios.efi.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/bios/Profile.h"
#include "sim/uefi/MachineFacts.h"

namespace simbios {

// Fills *profile from JSON text, starting from the defaults. On failure
// returns false, leaves *profile alone and says in *error which key is
// wrong and why.
bool ParseProfileJson(const std::string& text, SIM_BIOS_PROFILE* profile, std::string* error);

// The same for a file, which may name a base profile file beneath it
// (docs/profiles.md); errors start with the path.
bool LoadProfileJson(const std::string& path, SIM_BIOS_PROFILE* profile, std::string* error);

// Both, with the profile's machine facts for the host environment (its
// "machine" member) in *machine; the forms above check them and drop them.
bool ParseProfileJson(const std::string& text, SIM_BIOS_PROFILE* profile, hostenv::MachineFacts* machine,
                      std::string* error);
bool LoadProfileJson(const std::string& path, SIM_BIOS_PROFILE* profile, hostenv::MachineFacts* machine,
                     std::string* error);
// The last, with the path of every file read appended to *files: the
// profile's own, then each base of its chain.
bool LoadProfileJson(const std::string& path, SIM_BIOS_PROFILE* profile, hostenv::MachineFacts* machine,
                     std::vector<std::string>* files, std::string* error);

// Header and profile bytes, as SimBiosProfileDecode reads them.
std::vector<uint8_t> EncodeProfileBinary(const SIM_BIOS_PROFILE& profile);
bool WriteProfileBinary(const std::string& path, const SIM_BIOS_PROFILE& profile, std::string* error);

}  // namespace simbios
