// Packages: the shell application file with sections appended by the
// packing tool (one or more BIOS images, an INI text, the option text, the
// permitted options, resource files). The state below is decided once per
// shell-flow run by SetPackageStatus; the other subsystems read it through
// the accessors.
#pragma once
#include "uefi/UefiBaseType.h"

#define PACKAGE_ROM_HEADER_SIZE 322
#define PACKAGE_OPTION_TEXT_OFFSET 17
#define PACKAGE_OPTION_TEXT_SIZE 49
#define PACKAGE_PERMITTED_TEXT_OFFSET 66
#define PACKAGE_PERMITTED_TEXT_SIZE 256
#define PACKAGE_APPLICATION_NAME_SIZE 512  // CHAR16, 1024 bytes

struct PACKAGE_STATE {
  BOOLEAN PackageMode = FALSE;
  // The whole application file while in package mode.
  UINT8* File = nullptr;
  UINT32 FileLength = 0;
  // A copy of the "$ROM_PACK" header.
  UINT8 RomHeader[PACKAGE_ROM_HEADER_SIZE] = {};
  // The restored INI pack; empty without one.
  CHAR8* IniText = nullptr;
  UINT32 IniLength = 0;
  CHAR16 ApplicationName[PACKAGE_APPLICATION_NAME_SIZE] = {};
};

extern PACKAGE_STATE gPackage;

// Releases what the state holds and clears it.
VOID ResetPackage();

BOOLEAN IsPackageMode();
// The restored INI pack (NULL, 0 without one).
const CHAR8* GetPackageIniText(UINT32* Length);
// The option text appended to the command line; "" outside package mode.
const CHAR8* GetPackageOptionText();
// The options the package permits; "" outside package mode or when empty.
const CHAR8* GetPackagePermittedOptions();
const CHAR16* GetApplicationName();
