// JSON profile texts for the profile reader's tests.
#pragma once
#include <string>

namespace simbios_test {

// A 64 KiB ROM (FFFF0000h up) of 4 KiB blocks: the members every flash
// object needs.
inline const std::string kRom64k = R"("romSize": 65536, "blockMap": [ { "count": 16, "blockSize": 4096 } ])";

// A profile named "tiny" whose flash object holds FlashMembers, with
// Extra as further top-level members.
inline std::string TinyProfile(const std::string& extra, const std::string& flashMembers = kRom64k) {
  return R"({ "name": "tiny", "flash": { )" + flashMembers + " }" + (extra.empty() ? "" : ", " + extra) + " }";
}

}  // namespace simbios_test
