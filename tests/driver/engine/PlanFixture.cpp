/*
 * Builds the planner's simulated platform and checks its results. StartPlan passes its edit
 * through a file-scope pointer to LayOut, which StartPlatform is handed. LayOut fills the region
 * and protected maps and then applies the edit. The other helpers read back the BIOS's accepted
 * 1Ah requests or compare the part against an image block by block.
 */
#include "tests/driver/engine/PlanFixture.h"

#include <algorithm>

#include "driver/rom/RomMaps.h"
#include "sim/bios/handlers/FlashHandlers.h"

namespace plantest {

namespace {
void AddRegion(SIM_BIOS_MAP* Map, UINT8 Type, UINT32 Offset, UINT32 Size) {
  Map->Entries[Map->Count++] = SIM_BIOS_MAP_ENTRY{Type, {}, Offset, Size, 0};
}

// LayOut takes only the profile, so StartPlan's edit reaches it through this pointer, which is set
// only while StartPlatform runs.
void (*gEdit)(SIM_BIOS_PROFILE*) = nullptr;

void LayOut(SIM_BIOS_PROFILE* Profile) {
  AddRegion(&Profile->CurrentRegions, 0x00, kDescOffset, kDescSize);
  AddRegion(&Profile->CurrentRegions, 0x03, kGbeOffset, kGbeSize);
  AddRegion(&Profile->CurrentRegions, SIM_BIOS_DESCRIPTOR_REGION_ME, kMeOffset, kMeSize);
  AddRegion(&Profile->CurrentRegions, 0x01, kBiosOffset, kBiosSize);
  // NewRegions is copied before the edit runs, so an edit that changes CurrentRegions must copy it
  // again itself.
  Profile->NewRegions = Profile->CurrentRegions;
  AddRegion(&Profile->ProtectedMap, 0x02, kBase + kProtectedOffset, kProtectedSize);
  if (gEdit != nullptr) {
    gEdit(Profile);
  }
}
}  // namespace

void PlanTest::StartPlan(void (*Edit)(SIM_BIOS_PROFILE*)) {
  gEdit = Edit;
  StartPlatform(LayOut);
  gEdit = nullptr;
  ASSERT_TRUE(SMI_GetPlatformRomMap());
  // Cleared so the BIOS log holds only calls the test itself causes.
  SimBiosLogClear(&Bios->Log);
}

std::vector<SIM_BIOS_CUSTOMIZATION_2> PlanTest::Announcements() const {
  std::vector<SIM_BIOS_CUSTOMIZATION_2> requests(8);
  // Room for 8 requests; the vector is shrunk to the count the BIOS reports filling.
  requests.resize(SimBiosCustomization2Requests(Bios.get(), requests.data(), UINT32(requests.size())));
  return requests;
}

std::vector<UINT32> PlanTest::BlocksDifferingFrom(const std::vector<UINT8>& Expected) const {
  std::vector<UINT32> blocks;
  for (UINT32 b = 0; b < kBlocks; b++) {
    if (RomBlock(b) != ImageBlock(Expected, b)) {
      blocks.push_back(b);
    }
  }
  return blocks;
}

std::vector<UINT8> PlanTest::OldWith(UINT32 Offset, UINT32 Size) const {
  std::vector<UINT8> expected = OldRom;
  std::copy(NewImage.begin() + Offset, NewImage.begin() + Offset + Size, expected.begin() + Offset);
  return expected;
}

}  // namespace plantest
