// The driver's whole public surface: functions looked up by name.
#pragma once
#include "uefi/UefiBaseType.h"

#define NAMED_FUNCTION_PROTOCOL_GUID \
  { 0x530D4469, 0x5683, 0x4EAD, { 0xAF, 0x79, 0x54, 0xD1, 0x88, 0x2B, 0x8A, 0x35 } }

typedef BOOLEAN(EFIAPI* NAMED_FUNCTION_BOOLEAN)();
typedef VOID(EFIAPI* NAMED_FUNCTION_SET_DIRECTORY)(CHAR16* Directory);
typedef VOID(EFIAPI* NAMED_FUNCTION_SET_ARGUMENTS)(UINTN Argc, CHAR16** Argv);
typedef VOID(EFIAPI* NAMED_FUNCTION_SET_HANDLE)(EFI_HANDLE Handle);
typedef VOID(EFIAPI* SHELL_EXECUTE_CALLBACK)(CHAR16* CommandLine);
typedef VOID(EFIAPI* NAMED_FUNCTION_SET_CALLBACK)(SHELL_EXECUTE_CALLBACK Callback);

// Returns the function of that name (ASCII case ignored), or none. The
// caller casts it to the function's own type.
typedef VOID*(EFIAPI* NAMED_FUNCTION_GET_FUNCTION)(const CHAR16* Name);

struct NAMED_FUNCTION_PROTOCOL {
  NAMED_FUNCTION_GET_FUNCTION GetFunction;
};

inline constexpr EFI_GUID gNamedFunctionProtocolGuid = NAMED_FUNCTION_PROTOCOL_GUID;
