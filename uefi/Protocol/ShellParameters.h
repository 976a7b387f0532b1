// EFI_SHELL_PARAMETERS_PROTOCOL (UEFI Shell specification 2.3): the
// argument vector that the shell installs on an application it starts.
#pragma once
#include "uefi/UefiBaseType.h"

#define EFI_SHELL_PARAMETERS_PROTOCOL_GUID \
  { 0x752F3136, 0x4E16, 0x4FDC, { 0xA2, 0x2A, 0xE5, 0xF4, 0x68, 0x12, 0xF4, 0xCA } }

typedef VOID* SHELL_FILE_HANDLE;

struct EFI_SHELL_PARAMETERS_PROTOCOL {
  CHAR16** Argv;
  UINTN Argc;
  SHELL_FILE_HANDLE StdIn;
  SHELL_FILE_HANDLE StdOut;
  SHELL_FILE_HANDLE StdErr;
};
UEFI_IA32_LAYOUT(sizeof(EFI_SHELL_PARAMETERS_PROTOCOL) == 20);

inline constexpr EFI_GUID gEfiShellParametersProtocolGuid = EFI_SHELL_PARAMETERS_PROTOCOL_GUID;
