// The two identities the checks compare, read once per check: the running
// BIOS's from the 11h answer and the new image's from its BVDT.
#pragma once
#include "driver/smi/Platform.h"
#include "uefi/UefiBaseType.h"

struct IDENTITY_TEXTS {
  CHAR16 CurrentModel[PLATFORM_INFO_TEXT_CHARS + 1];
  CHAR16 CurrentVersion[PLATFORM_INFO_TEXT_CHARS + 1];
  const CHAR16* NewModel;
  const CHAR16* NewVersion;
};

VOID ReadIdentities(IDENTITY_TEXTS* Texts);

// Whether a check runs: never in secure flash mode or with -mc, never for
// Flag 0; for the Flag value that leaves it to the BIOS, the BIOS control
// switch SwitchIndex decides; any other Flag value asks for the check.
BOOLEAN IsCheckRequired(UINT32 Flag, UINT32 BiosDecidesFlag, UINTN SwitchIndex);
// The BIOS control switch Index of the 11h answer.
UINT8 BiosControlSwitch(UINTN Index);
