/*
 * Builds the PFAT platform for PfatTest and reads back what the simulated BIOS logged. StartPlan
 * is handed the plain function SupportPfat, so StartPfat parks the test's edit in a file-level
 * pointer that SupportPfat applies after turning PFAT on, then clears it before ChangeAll runs.
 * The remaining helpers derive expected ROM contents from OldRom and NewImage, or split the logged
 * 42h and 1Ah requests into the values the tests compare.
 */
#include "tests/driver/secure/PfatFixture.h"

#include <algorithm>

namespace pfattest {
namespace {
// Holds the test's Edit only while StartPlan runs.
void (*gEdit)(SIM_BIOS_PROFILE*) = nullptr;

void SupportPfat(SIM_BIOS_PROFILE* Profile) {
  Profile->Companions.Pfat.Supported = 1;
  if (gEdit != nullptr) {
    gEdit(Profile);
  }
}
}  // namespace

void PfatTest::StartPfat(void (*Edit)(SIM_BIOS_PROFILE*)) {
  gEdit = Edit;
  StartPlan(SupportPfat);
  // Cleared so a later plain StartPlan does not reuse this test's edit.
  gEdit = nullptr;
  ChangeAll();
}

fixture::Bytes PfatTest::BiosData() const {
  return fixture::Bytes(NewImage.begin() + kBiosOffset, NewImage.begin() + kBiosOffset + kBiosSize);
}

std::vector<UINT8> PfatTest::OldWithPfatBlocks(const std::vector<UINT32>& Blocks) const {
  std::vector<UINT8> expected = OldRom;
  for (UINT32 block : Blocks) {
    // A PFAT block's ROM offset; block 4, for example, is at 0x8000 + 4*0x2000 = 0x10000.
    UINT32 offset = kBiosOffset + block * kPfatBlock;
    std::copy(NewImage.begin() + offset, NewImage.begin() + offset + kPfatBlock, expected.begin() + offset);
  }
  return expected;
}

std::vector<std::pair<UINT8, UINT8>> PfatTest::Hooks() const {
  std::vector<std::pair<UINT8, UINT8>> hooks;
  for (const SIM_BIOS_CUSTOMIZATION_2& request : Announcements()) {
    hooks.emplace_back(request.Action, request.Status);
  }
  return hooks;
}

std::vector<UINT8> PfatTest::Actions() const {
  std::vector<UINT8> actions;
  for (const SIM_BIOS_LOG_ENTRY& entry : Entries(0x42)) {
    // CL, the low byte of ECX.
    actions.push_back(UINT8(entry.In.Ecx));
  }
  return actions;
}

std::vector<UINT8> PfatTest::BlockNumbers() const {
  std::vector<UINT8> numbers;
  for (const SIM_BIOS_LOG_ENTRY& entry : Entries(0x42)) {
    // CH, bits 8 to 15 of ECX.
    numbers.push_back(UINT8(entry.In.Ecx >> 8));
  }
  return numbers;
}

}  // namespace pfattest
