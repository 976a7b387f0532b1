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
  // An INI pack was there but could not be used: the package's
  // configuration, and with it the update, fails.
  BOOLEAN IniDamaged = FALSE;
  CHAR16 ApplicationName[PACKAGE_APPLICATION_NAME_SIZE] = {};
};

extern PACKAGE_STATE gPackage;

// Clears the state at driver start: what an earlier load held went with it.
VOID ResetPackage();
// Releases what the state holds and clears it; part of the driver's unload.
VOID ReleasePackage();

BOOLEAN IsPackageMode();
// The restored INI pack (NULL, 0 without one).
const CHAR8* GetPackageIniText(UINT32* Length);
// The option text appended to the command line; "" outside package mode.
const CHAR8* GetPackageOptionText();
// The options the package permits; "" outside package mode or when empty.
const CHAR8* GetPackagePermittedOptions();
const CHAR16* GetApplicationName();
// The INI pack was found but does not fit in the file.
BOOLEAN IsPackageIniDamaged();

// Argument 0 of the command line: the text after its first ":", with
// ".efi" appended unless it holds one (either case). A name that does not
// fit leaves the application name empty.
VOID SetApplication(const CHAR16* Argument0);
// Loads the application file from the current directory and decides
// package mode ("$ROM_PACK") and the INI text ("$INI_PACK"). FALSE when
// the file cannot be loaded: package mode stays off.
BOOLEAN SetPackageStatus();
// A new pool copy of the image to flash (the caller frees it): the packed
// image named by the multi-image selection, else the first one.
BOOLEAN LoadPackageFD(UINT8** Image, UINT32* Length);
// As LoadPackageFD with the multi-image name given (empty: none).
BOOLEAN LoadPackageImageNamed(const CHAR16* MultiFdName, UINT8** Image, UINT32* Length);
// Writes the resource Name (ASCII, case ignored) of the application file
// to a file of that name in the current directory.
BOOLEAN GetResourceFile(const CHAR8* Name);
// -extrFD: every packed image into the directory the command line gave.
VOID ExtractPackageImages();
