/*
 * StandInEntry answers an image start by hooking Unload into its own loaded image, noting its
 * parent and installing gProtocol on its handle. If EntryStatus is an error, it returns that at
 * once and does none of this. The host then looks up functions by name through GetFunction, and
 * each of them appends its name to gStandIn.Calls and keeps what it was given. ShellFlashMain
 * passes every RunThroughCallback line to the callback stored by SetShellExecuteCallback, so that
 * call has to come first. Unload records itself and removes the protocol.
 */
#include "tests/shellhost/StandInEngine.h"

#include <gtest/gtest.h>

#include <string>

namespace shellhosttest {

StandIn gStandIn;

namespace {
EFI_BOOT_SERVICES* gBootServices = nullptr;

// Characters at or above 0x80 become '?', and a null pointer gives an empty string.
std::string Narrow(const CHAR16* Text) {
  std::string out;
  for (; Text != nullptr && *Text != 0; Text++) {
    out.push_back(*Text < 0x80 ? char(*Text) : '?');
  }
  return out;
}

VOID EFIAPI SetCurrentDirectory(CHAR16* Directory) {
  gStandIn.Calls.push_back("SetCurrentDirectory");
  gStandIn.Directory = Directory;
}

VOID EFIAPI SetCommandLineArgument(UINTN Argc, CHAR16** Argv) {
  gStandIn.Calls.push_back("SetCommandLineArgument");
  gStandIn.Argv.assign(Argv, Argv + Argc);
}

VOID EFIAPI SetImageHandle(EFI_HANDLE Handle) {
  gStandIn.Calls.push_back("SetImageHandle");
  gStandIn.HostImage = Handle;
}

VOID EFIAPI SetShellExecuteCallback(SHELL_EXECUTE_CALLBACK Callback) {
  gStandIn.Calls.push_back("SetShellExecuteCallback");
  gStandIn.Callback = Callback;
}

BOOLEAN EFIAPI ShellFlashMain() {
  gStandIn.Calls.push_back("ShellFlashMain");
  for (std::u16string& line : gStandIn.RunThroughCallback) {
    EXPECT_NE(gStandIn.Callback, nullptr) << "ShellFlashMain before SetShellExecuteCallback";
    if (gStandIn.Callback != nullptr) {
      gStandIn.Callback(line.data());
    }
  }
  return gStandIn.FlowResult;
}

BOOLEAN EFIAPI EndProgram() {
  gStandIn.Calls.push_back("EndProgram");
  return TRUE;
}

// Searches a fixed table in order; an unknown name fails the test and returns null.
VOID* EFIAPI GetFunction(const CHAR16* Name) {
  const std::string name = Narrow(Name);
  const struct {
    const char* Name;
    VOID* Function;
  } table[] = {{"SetCurrentDirectory", (VOID*)&SetCurrentDirectory},
               {"SetCommandLineArgument", (VOID*)&SetCommandLineArgument},
               {"SetImageHandle", (VOID*)&SetImageHandle},
               {"SetShellExecuteCallback", (VOID*)&SetShellExecuteCallback},
               {"EndProgram", (VOID*)&EndProgram},
               {"ShellFlashMain", (VOID*)&ShellFlashMain}};
  for (const auto& entry : table) {
    if (name == entry.Name) {
      return entry.Function;
    }
  }
  ADD_FAILURE() << "the host asked the driver for " << name << ", which it does not have";
  return nullptr;
}

NAMED_FUNCTION_PROTOCOL gProtocol = {GetFunction};

// StandInEntry sets gBootServices before it hooks Unload, so the pointer is in place whenever this
// runs.
EFI_STATUS EFIAPI Unload(EFI_HANDLE ImageHandle) {
  gStandIn.Calls.push_back("Unload");
  gStandIn.Unloaded = true;
  return gBootServices->UninstallProtocolInterface(ImageHandle, &gNamedFunctionProtocolGuid,
                                                   &gProtocol);
}
}  // namespace

EFI_STATUS EFIAPI StandInEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  if (EFI_ERROR(gStandIn.EntryStatus)) {
    return gStandIn.EntryStatus;
  }
  gBootServices = SystemTable->BootServices;
  EFI_LOADED_IMAGE_PROTOCOL* self = nullptr;
  EXPECT_EQ(gBootServices->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid,
                                          (VOID**)&self),
            EFI_SUCCESS);
  self->Unload = Unload;
  gStandIn.ParentOfDriver = self->ParentHandle;
  gStandIn.Started = true;
  // InstallProtocolInterface takes the handle by pointer, so a local copy is passed.
  EFI_HANDLE handle = ImageHandle;
  return gBootServices->InstallProtocolInterface(&handle, &gNamedFunctionProtocolGuid,
                                                 EFI_NATIVE_INTERFACE, &gProtocol);
}

}  // namespace shellhosttest
