// An application the shell runs for the product (the OEM's ME tool, or any
// command line handed to the shell-execute callback): the smoke.efi image
// as a file on a volume, registered as an image kind whose entry records
// how it was started.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "sim/uefi/Environment.h"
#include "tools/fixture/Bytes.h"

namespace shellhosttest {

struct ToolRun {
  std::vector<std::u16string> Argv;  // from the Shell Parameters protocol
  EFI_HANDLE Parent = nullptr;       // the image the shell ran it for
};

struct ShellTool {
  std::vector<ToolRun> Runs;
  EFI_STATUS Status = EFI_SUCCESS;  // what every run returns
  std::function<void()> Action;     // what a run does besides, if anything
};

extern ShellTool gTool;

// Registers the tool's image kind (after the product kinds).
void RegisterShellTool(hostenv::Environment& Env);
// The bytes to put on a volume as the tool's file.
fixture::Bytes ShellToolImage();

}  // namespace shellhosttest
