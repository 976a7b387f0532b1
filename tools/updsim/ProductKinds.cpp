#include "tools/updsim/ProductKinds.h"

#include <string>

#include "driver/core/DriverEntry.h"
#include "launcher/Launcher.h"
#include "shellhost/ShellHost.h"
#include "uefi/IndustryStandard/PeImage.h"

namespace productkinds {

namespace {
// A text as the images store it (UTF-16LE).
std::vector<UINT8> Utf16Bytes(const std::string& Text) {
  std::vector<UINT8> bytes;
  for (char c : Text) {
    bytes.push_back((UINT8)c);
    bytes.push_back(0);
  }
  return bytes;
}
}  // namespace

const std::vector<UINT8>& EngineMarker() {
  // The driver's identification marker; only updengine holds it as a
  // boot-service driver (the applications carry it inside their container).
  static const std::vector<UINT8> marker = {'I', '#', 'E', 'F', 'I', '#', 'D', 'R', 'V', '_'};
  return marker;
}

const std::vector<UINT8>& LauncherMarker() {
  // A message only the launcher prints; the load messages are shared with
  // updshell.
  static const std::vector<UINT8> marker = Utf16Bytes("Error: Update BIOS Failed!");
  return marker;
}

const std::vector<UINT8>& ShellMarker() {
  // A message only updshell prints.
  static const std::vector<UINT8> marker = Utf16Bytes("updshell: no UEFI Shell to run");
  return marker;
}

void RegisterProductKinds(hostenv::Environment& Env, EFI_IMAGE_ENTRY_POINT EngineEntry) {
  Env.RegisterImageKind("updlaunch", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, LauncherMarker(), UpdLaunchEntry);
  Env.RegisterImageKind("updshell", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, ShellMarker(), UpdShellEntry);
  Env.RegisterImageKind("updengine", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, EngineMarker(),
                        EngineEntry != nullptr ? EngineEntry : UpdEngineEntry);
}

}  // namespace productkinds
