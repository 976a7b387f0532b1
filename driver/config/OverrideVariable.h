// FlashINISettings: the configuration the shell flow leaves for the update
// the firmware runs after a reboot. It holds an ASCII INI text without a
// terminator; the variable's size is the text's length. The embedded flow
// takes it once and deletes it.
#pragma once
#include "uefi/Uefi.h"

#define FLASH_INI_SETTINGS_NAME u"FlashINISettings"
#define FLASH_INI_SETTINGS_GUID \
  { 0x382AF2BB, 0xFFFF, 0xABCD, { 0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77 } }
#define FLASH_INI_SETTINGS_ATTRIBUTES \
  (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)

inline constexpr EFI_GUID gFlashIniSettingsGuid = FLASH_INI_SETTINGS_GUID;

// Deletes the variable. FALSE only when it may still be there: a variable
// that does not exist is what deleting wants.
BOOLEAN ClearIniOverrideVariable();

// Loads the variable's text as the configuration (without [MULTI_FD]) and
// deletes the variable. FALSE when there is none, which is the normal case.
BOOLEAN GetIniOverrideVariable();

// Stores Text (Length bytes; NULL for the current INI text) without the
// sections that belong to this run only. TRUE when the firmware stored it.
BOOLEAN SetIniOverrideVariable(const CHAR8* Text, UINT32 Length);
