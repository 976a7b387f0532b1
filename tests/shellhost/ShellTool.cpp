/*
 * Registers a "shell-tool" image kind whose entry, ToolEntry, appends a ToolRun to gTool for each
 * start. The run holds the Shell Parameters arguments and the Loaded Image parent; ToolEntry then
 * runs gTool.Action if one is set and returns gTool.Status. RegisterShellTool resets gTool, so
 * runs, action and status start over with each registration.
 */
#include "tests/shellhost/ShellTool.h"

#include <gtest/gtest.h>

#include "tests/support/ProductImages.h"
#include "uefi/IndustryStandard/PeImage.h"
#include "uefi/Protocol/ShellParameters.h"

namespace shellhosttest {

ShellTool gTool;

namespace {
EFI_STATUS EFIAPI ToolEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  EFI_BOOT_SERVICES* bs = SystemTable->BootServices;
  ToolRun run;
  EFI_SHELL_PARAMETERS_PROTOCOL* parameters = nullptr;
  EXPECT_EQ(bs->HandleProtocol(ImageHandle, &gEfiShellParametersProtocolGuid, (VOID**)&parameters), EFI_SUCCESS)
      << "the shell starts its commands with their arguments";
  // A failed lookup is reported, but the run is still recorded, with an empty Argv.
  if (parameters != nullptr) {
    run.Argv.assign(parameters->Argv, parameters->Argv + parameters->Argc);
  }
  EFI_LOADED_IMAGE_PROTOCOL* self = nullptr;
  EXPECT_EQ(bs->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID**)&self), EFI_SUCCESS);
  run.Parent = self == nullptr ? nullptr : self->ParentHandle;
  gTool.Runs.push_back(run);
  if (gTool.Action) {
    gTool.Action();
  }
  return gTool.Status;
}

// Each char becomes two bytes, low byte first, and no terminating zero is added: "ok" gives 6F 00
// 6B 00.
std::vector<UINT8> Utf16(const std::string& Text) {
  std::vector<UINT8> bytes;
  for (char c : Text) {
    bytes.push_back(UINT8(c));
    bytes.push_back(0);
  }
  return bytes;
}
}  // namespace

void RegisterShellTool(hostenv::Environment& Env) {
  gTool = ShellTool{};
  Env.RegisterImageKind("shell-tool", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, Utf16("smoke: SMOKE.TXT written"),
                        ToolEntry);
}

fixture::Bytes ShellToolImage() { return testsupport::ReadProductImage("smoke.efi"); }

}  // namespace shellhosttest
