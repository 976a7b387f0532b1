// The update planner against the engine's small simulated flash part with
// a flash descriptor laid over it: Descriptor, GbE, ME and BIOS regions,
// and one protected region the protection policy keeps.
#pragma once
#include <string>
#include <vector>

#include "sim/bios/handlers/Permission.h"
#include "tests/driver/engine/EngineFixture.h"

namespace plantest {

using enginetest::kBase;
using enginetest::kBlock;
using enginetest::kBlocks;
using enginetest::kRomSize;

// Offsets from the ROM base.
constexpr UINT32 kDescOffset = 0x0000, kDescSize = 0x1000;
constexpr UINT32 kGbeOffset = 0x1000, kGbeSize = 0x1000;
constexpr UINT32 kMeOffset = 0x2000, kMeSize = 0x6000;
constexpr UINT32 kBiosOffset = 0x8000, kBiosSize = 0x18000;
// A protected region inside the BIOS region: blocks 64 and 65.
constexpr UINT32 kProtectedOffset = 0x10000, kProtectedSize = 0x800;

class PlanTest : public enginetest::BlockEngineTest {
 protected:
  // The platform with the regions above (Edit applied after), the 12h maps
  // asked.
  void StartPlan(void (*Edit)(SIM_BIOS_PROFILE*) = nullptr);
  // The 1Ah requests the BIOS accepted, in order.
  std::vector<SIM_BIOS_CUSTOMIZATION_2> Announcements() const;
  // Blocks whose contents on the part differ from Expected.
  std::vector<UINT32> BlocksDifferingFrom(const std::vector<UINT8>& Expected) const;
  // NewImage with the blocks in [Offset, Offset + Size) carried from it
  // and every other block as OldRom holds it.
  std::vector<UINT8> OldWith(UINT32 Offset, UINT32 Size) const;
  static UINT32 BlockOf(UINT32 Offset) { return Offset / kBlock; }
};

}  // namespace plantest
