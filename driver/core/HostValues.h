// What a shell host hands the driver through the setters. Everything
// starts empty at each driver start; the last value set counts.
#pragma once
#include "driver/core/NamedFunctionProtocol.h"
#include "uefi/Uefi.h"

#define CURRENT_DIRECTORY_CHARS 128
#define CURRENT_DIRECTORY_WORK_CHARS 256

struct HOST_VALUES {
  CHAR16 CurrentDirectory[CURRENT_DIRECTORY_CHARS] = {};
  UINTN Argc = 0;
  CHAR16** Argv = nullptr;  // the host's strings, not copied
  EFI_HANDLE HostImageHandle = nullptr;
  SHELL_EXECUTE_CALLBACK ShellExecute = nullptr;
};

extern HOST_VALUES gHostValues;

VOID EFIAPI SetCurrentDirectory(CHAR16* Directory);
VOID EFIAPI SetCommandLineArgument(UINTN Argc, CHAR16** Argv);
VOID EFIAPI SetImageHandle(EFI_HANDLE Handle);
VOID EFIAPI SetShellExecuteCallback(SHELL_EXECUTE_CALLBACK Callback);
