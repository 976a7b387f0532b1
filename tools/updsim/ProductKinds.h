// The image kinds of the product in the host UEFI environment: updlaunch,
// updshell and updengine recognised by their markers and run through their
// host-compiled entry points. Shared by updsim and the tests.
#pragma once
#include <vector>

#include "sim/uefi/Environment.h"

namespace productkinds {

// Registers updlaunch, updshell and updengine. An engine entry other than
// NULL replaces the real one (tests wrap it to look at the image as it
// starts).
void RegisterProductKinds(hostenv::Environment& Env, EFI_IMAGE_ENTRY_POINT EngineEntry = nullptr);

// Markers that tell the images apart from any other of their subsystem,
// and the two applications from each other.
const std::vector<UINT8>& EngineMarker();
const std::vector<UINT8>& LauncherMarker();
const std::vector<UINT8>& ShellMarker();

}  // namespace productkinds
