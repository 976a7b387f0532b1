/*
 * Publishes an accepted profile's "$TELUX" mark into a zeroed legacy area, stopping the process if
 * it does not fit there. For ROMs up to kLargestStartedRom, it then runs one driver start on the
 * process's shared platform and ends the run, which checks for leaks.
 */
#include "tests/fuzz/support/ProfileRun.h"

#include <array>

#include "driver/companion/EcUpdate.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/secure/Capsule.h"
#include "driver/secure/Pfat.h"
#include "driver/secure/Rbu.h"
#include "sim/uefi/Machine.h"
#include "tests/fuzz/support/FuzzPlatform.h"

namespace fuzzprofile {

void StartBios(const SIM_BIOS_PROFILE& Profile) {
  // The legacy area is kept across calls and zeroed on each one, so no mark from an earlier
  // profile can stay behind.
  static std::array<UINT8, hostenv::MachineModel::kLegacySize> area;
  area.fill(0);
  if (!SimBiosProfilePublishTelux(&Profile, area.data(), hostenv::MachineModel::kLegacyBase, UINT32(area.size()))) {
    fuzzsupport::FuzzFail("an accepted profile publishes \"$TELUX\" outside the legacy area");
  }
  if (Profile.RomSize > kLargestStartedRom) {
    return;
  }
  // The driver's start-up against the BIOS, then the questions a shell
  // flow asks next, each answered from the profile.
  fuzzsupport::FuzzPlatform& platform = fuzzsupport::FuzzPlatform::Get(&Profile, false);
  // Get builds the platform only on its first call, so each later profile reaches BeginRun through
  // this assignment.
  platform.Profile() = Profile;
  // The profile's own bytes decide whether the debug log is on. MustStart is false, so a refused
  // start returns false instead of stopping the process.
  if (platform.BeginRun(&Profile, sizeof(Profile), false)) {
    GetExternalRegionMaps(NULL);
    FuncGetEcPartInfo(0x100);
    IsSecurePlatform();
    IsSupportPfat();
    IsOemSecurePlatform();
  }
  platform.EndRun();
}

}  // namespace fuzzprofile
