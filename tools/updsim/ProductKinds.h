// The image kinds of the product in the host UEFI environment: updlaunch
// and updengine recognised by their markers and run through their
// host-compiled entry points. Shared by updsim and the tests.
#pragma once
#include <vector>

#include "sim/uefi/Environment.h"

namespace productkinds {

// Registers updlaunch and updengine. An engine entry other than NULL
// replaces the real one (tests wrap it to look at the image as it starts).
void RegisterProductKinds(hostenv::Environment& Env, EFI_IMAGE_ENTRY_POINT EngineEntry = nullptr);

// Markers that tell the two images apart from any other of their subsystem.
const std::vector<UINT8>& EngineMarker();
const std::vector<UINT8>& LauncherMarker();

}  // namespace productkinds
