// The regions a platform's BIOS names in its ROM, as the driver reads its
// answers: the flash-descriptor regions (17h, as on the flash part), the
// whole ROM map (1Eh), and the protection and private maps (12h). Names
// are the driver's own.
#pragma once
#include <string>
#include <vector>

#include "sim/bios/Profile.h"

namespace updsim {

enum class RegionKind { Descriptor, Whole, Protected, Private };

struct RomRegion {
  RegionKind Kind;
  UINT8 Type;
  UINT32 Start;  // in the 4 GiB space
  UINT32 Size;
  std::string Name;
};

// The whole ROM map's type of the NV storage, which a secure-boot platform
// keeps.
constexpr UINT8 kNvStorageType = 0x06;

// Every region of the profile's maps, map by map, each in its map's order;
// lists end where the driver ends them.
std::vector<RomRegion> ProfileRegions(const SIM_BIOS_PROFILE& Profile);

// The region shares at least one byte with [Address, Address + Size).
bool Overlaps(const RomRegion& Region, UINT32 Address, UINT32 Size);

}  // namespace updsim
