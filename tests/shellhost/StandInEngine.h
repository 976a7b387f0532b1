// A stand-in for updengine's entry point: the real updengine file is
// loaded, but its entry installs a named-function protocol that records
// what the host hands it and answers as the test says. Asking it for a
// name it does not have fails the test.
#pragma once
#include <string>
#include <vector>

#include "driver/core/NamedFunctionProtocol.h"
#include "uefi/Uefi.h"

namespace shellhosttest {

struct StandIn {
  // What the test sets before the run.
  EFI_STATUS EntryStatus = EFI_SUCCESS;  // an error: the driver fails to start
  BOOLEAN FlowResult = TRUE;             // what ShellFlashMain returns
  // Command lines ShellFlashMain hands the host's callback, in order.
  std::vector<std::u16string> RunThroughCallback;

  // What the run did.
  bool Started = false;
  bool Unloaded = false;
  EFI_HANDLE ParentOfDriver = nullptr;  // the image that loaded the driver
  std::vector<std::string> Calls;       // named functions called, then "Unload"
  EFI_HANDLE HostImage = nullptr;
  std::u16string Directory;
  std::vector<std::u16string> Argv;
  SHELL_EXECUTE_CALLBACK Callback = nullptr;
};

extern StandIn gStandIn;

EFI_STATUS EFIAPI StandInEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

}  // namespace shellhosttest
