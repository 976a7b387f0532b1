// The package step of the OEM ME update. A package will carry the Intel
// tool and the ME file; until the package format holds them, the driver is
// never in package mode here and expects both on disk.
#include "base/BaseString.h"
#include "driver/companion/MeOem.h"
#include "driver/core/FileAccess.h"

OEM_ME_PACKAGE_STEP ExtractOemMeFromPackage(const CHAR8* MeFileName) {
  (VOID) MeFileName;
  return OemMeNotInPackageMode;
}

VOID RemoveOemMePackageFiles(const CHAR8* MeFileName) {
  EfiDeleteFile(OEM_ME_TOOL_NAME);
  CHAR16 name[FILE_PATH_CHARS];
  if (AsciiStrnLenS(MeFileName, FILE_PATH_CHARS) < FILE_PATH_CHARS &&
      !EFI_ERROR(AsciiStrToUnicodeStrS(MeFileName, name, FILE_PATH_CHARS))) {
    EfiDeleteFile(name);
  }
}
