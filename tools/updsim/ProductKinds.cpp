#include "tools/updsim/ProductKinds.h"

#include <string>

#include "driver/core/DriverEntry.h"
#include "launcher/Launcher.h"
#include "uefi/IndustryStandard/PeImage.h"

namespace productkinds {

const std::vector<UINT8>& EngineMarker() {
  // The driver's identification marker; only updengine holds it as a
  // boot-service driver (updlaunch carries it inside its container).
  static const std::vector<UINT8> marker = {'I', '#', 'E', 'F', 'I', '#', 'D', 'R', 'V', '_'};
  return marker;
}

const std::vector<UINT8>& LauncherMarker() {
  // A message only the launcher prints, as it is stored (UTF-16LE).
  static const std::vector<UINT8> marker = [] {
    std::vector<UINT8> m;
    for (char c : std::string("Driver not in buffer")) {
      m.push_back((UINT8)c);
      m.push_back(0);
    }
    return m;
  }();
  return marker;
}

void RegisterProductKinds(hostenv::Environment& Env, EFI_IMAGE_ENTRY_POINT EngineEntry) {
  Env.RegisterImageKind("updlaunch", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, LauncherMarker(), UpdLaunchEntry);
  Env.RegisterImageKind("updengine", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, EngineMarker(),
                        EngineEntry != nullptr ? EngineEntry : UpdEngineEntry);
}

}  // namespace productkinds
