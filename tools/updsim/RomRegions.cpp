/*
 * Flattens a BIOS profile's four region maps into one list of RomRegion records: descriptor
 * entries first, then the whole ROM map, the protected map and the private map, each in its own
 * order. Each loop is bounded by the map's Count, clamped to the entry array, and stops early at
 * that map's own end marker. Descriptor starts are offsets from the profile's ROM base, while the
 * other maps' starts are kept as given. Overlaps then tests any such region against an address
 * range.
 */
#include "tools/updsim/RomRegions.h"

#include <cstdio>

#include "driver/rom/RegionNames.h"

namespace updsim {

namespace {
constexpr UINT8 kEndType = 0xFF;
constexpr UINT32 kPrivateEnd = 0x000000FFu;
constexpr UINT32 kMostDescriptorRegions = 5;

// Each UTF-16 code unit of 0x80 or above becomes '?'. Text must not be null, since it is
// dereferenced before any check.
std::string Ascii(const CHAR16* Text) {
  std::string out;
  for (; *Text != 0; Text++) {
    out.push_back(*Text < 0x80 ? char(*Text) : '?');
  }
  return out;
}

std::string TypeText(UINT8 Type) {
  char text[16];
  // Type 0x06 gives "Type 06h", which fits the 16-byte buffer with its NUL.
  std::snprintf(text, sizeof(text), "Type %02Xh", Type);
  return text;
}

// A Count above SIM_BIOS_MAX_MAP_ENTRIES reads only that many entries, never past Entries.
UINT32 EntryCount(const SIM_BIOS_MAP& Map) { return Map.Count < SIM_BIOS_MAX_MAP_ENTRIES ? Map.Count : SIM_BIOS_MAX_MAP_ENTRIES; }
}  // namespace

std::vector<RomRegion> ProfileRegions(const SIM_BIOS_PROFILE& Profile) {
  std::vector<RomRegion> regions;
  const UINT32 romBase = SimBiosProfileRomBase(&Profile);
  const SIM_BIOS_MAP& current = Profile.CurrentRegions;
  // The descriptor list also stops after kMostDescriptorRegions entries, whatever Count says.
  for (UINT32 i = 0; i < EntryCount(current) && i < kMostDescriptorRegions; i++) {
    const SIM_BIOS_MAP_ENTRY& entry = current.Entries[i];
    if (entry.Type == kEndType) {
      break;
    }
    // For example, ROM base 0xFF000000 and Start 0x1000 give 0xFF001000.
    regions.push_back({RegionKind::Descriptor, entry.Type, romBase + entry.Start, entry.Size,
                       Ascii(GetExternalRegionName(entry.Type))});
  }
  for (UINT32 i = 0; i < EntryCount(Profile.WholeMap); i++) {
    const SIM_BIOS_MAP_ENTRY& entry = Profile.WholeMap.Entries[i];
    // Zero-sized entries are skipped before the end check, so even one with kEndType does not end
    // the list.
    if (entry.Size == 0) {
      continue;
    }
    if (entry.Type == kEndType) {
      break;
    }
    const std::string name = Ascii(GetWholeMapTypeName(entry.Type));
    regions.push_back({RegionKind::Whole, entry.Type, entry.Start, entry.Size, name.empty() ? TypeText(entry.Type) : name});
  }
  for (UINT32 i = 0; i < EntryCount(Profile.ProtectedMap); i++) {
    const SIM_BIOS_MAP_ENTRY& entry = Profile.ProtectedMap.Entries[i];
    if (entry.Type == kEndType) {
      break;
    }
    regions.push_back({RegionKind::Protected, entry.Type, entry.Start, entry.Size, Ascii(GetRegionTypeName(entry.Type))});
  }
  for (UINT32 i = 0; i < EntryCount(Profile.PrivateMap); i++) {
    const SIM_BIOS_MAP_ENTRY& entry = Profile.PrivateMap.Entries[i];
    // The private map ends on Start, not Type, and each entry gets the fixed private type and
    // name.
    if (entry.Start == kPrivateEnd) {
      break;
    }
    regions.push_back({RegionKind::Private, REGION_TYPE_PRIVATE_MAP, entry.Start, entry.Size, "Private"});
  }
  return regions;
}

bool Overlaps(const RomRegion& Region, UINT32 Address, UINT32 Size) {
  // An empty range overlaps nothing, even at the same start.
  if (Region.Size == 0 || Size == 0) {
    return false;
  }
  // The ends are computed in 64 bits so they cannot wrap: Start 0xFFFFF000 with Size 0x1000 ends
  // at 0x100000000. The ranges are half-open, so ranges that only touch do not overlap.
  const UINT64 regionEnd = UINT64(Region.Start) + Region.Size;
  const UINT64 end = UINT64(Address) + Size;
  return Region.Start < end && Address < regionEnd;
}

}  // namespace updsim
