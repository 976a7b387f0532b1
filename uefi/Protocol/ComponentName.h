// EFI_COMPONENT_NAME_PROTOCOL and EFI_COMPONENT_NAME2_PROTOCOL (UEFI
// specification 11.5). Both share one layout; the first uses ISO 639-2
// three-letter language codes, the second RFC 4646 codes.
#pragma once
#include "uefi/UefiBaseType.h"

#define EFI_COMPONENT_NAME_PROTOCOL_GUID \
  { 0x107A772C, 0xD5E1, 0x11D4, { 0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D } }
#define EFI_COMPONENT_NAME2_PROTOCOL_GUID \
  { 0x6A7A5CFF, 0xE8D9, 0x4F70, { 0xBA, 0xDA, 0x75, 0xAB, 0x30, 0x25, 0xCE, 0x14 } }

struct EFI_COMPONENT_NAME_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_COMPONENT_NAME_GET_DRIVER_NAME)(EFI_COMPONENT_NAME_PROTOCOL* This,
                                                               const CHAR8* Language, CHAR16** DriverName);
typedef EFI_STATUS(EFIAPI* EFI_COMPONENT_NAME_GET_CONTROLLER_NAME)(EFI_COMPONENT_NAME_PROTOCOL* This,
                                                                   EFI_HANDLE ControllerHandle,
                                                                   EFI_HANDLE ChildHandle, const CHAR8* Language,
                                                                   CHAR16** ControllerName);

struct EFI_COMPONENT_NAME_PROTOCOL {
  EFI_COMPONENT_NAME_GET_DRIVER_NAME GetDriverName;
  EFI_COMPONENT_NAME_GET_CONTROLLER_NAME GetControllerName;
  const CHAR8* SupportedLanguages;
};
UEFI_IA32_LAYOUT(sizeof(EFI_COMPONENT_NAME_PROTOCOL) == 12);

typedef EFI_COMPONENT_NAME_PROTOCOL EFI_COMPONENT_NAME2_PROTOCOL;

// One entry of a driver's name table; a table ends with a null Language.
struct EFI_UNICODE_STRING_TABLE {
  const CHAR8* Language;
  const CHAR16* UnicodeString;
};

inline constexpr EFI_GUID gEfiComponentNameProtocolGuid = EFI_COMPONENT_NAME_PROTOCOL_GUID;
inline constexpr EFI_GUID gEfiComponentName2ProtocolGuid = EFI_COMPONENT_NAME2_PROTOCOL_GUID;
