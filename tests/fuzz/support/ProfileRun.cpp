#include "tests/fuzz/support/ProfileRun.h"

#include <array>
#include <memory>
#include <vector>

#include "sim/bios/SimBios.h"
#include "sim/bios/handlers/StandardHandlers.h"
#include "sim/uefi/Machine.h"
#include "sim/uefi/SimBiosEnvironment.h"
#include "tests/fuzz/support/FuzzPlatform.h"

namespace fuzzprofile {

void StartBios(const SIM_BIOS_PROFILE& Profile) {
  static std::array<UINT8, hostenv::MachineModel::kLegacySize> area;
  area.fill(0);
  if (!SimBiosProfilePublishTelux(&Profile, area.data(), hostenv::MachineModel::kLegacyBase, UINT32(area.size()))) {
    fuzzsupport::FuzzFail("an accepted profile publishes \"$TELUX\" outside the legacy area");
  }
  if (Profile.RomSize > kLargestStartedRom) {
    return;
  }
  std::vector<UINT8> rom(Profile.RomSize, 0xFF);
  std::unique_ptr<SIM_BIOS> bios(new SIM_BIOS);
  const SIM_BIOS_ENVIRONMENT environment = hostenv::ArenaSimBiosEnvironment();
  if (!SimBiosInit(bios.get(), &Profile, rom.data(), UINT32(rom.size()), &environment)) {
    fuzzsupport::FuzzFail("the simulated BIOS refuses an accepted profile");
  }
  SimBiosRegisterStandardHandlers(bios.get());
  SimBiosRelease(bios.get());
}

}  // namespace fuzzprofile
