// The package step of the OEM ME update: a package carries the Intel tool
// and the ME file as resources, written to the current directory for the
// script and removed after it ran.
#include "base/BaseString.h"
#include "driver/companion/MeOem.h"
#include "driver/core/FileAccess.h"
#include "driver/package/Package.h"

OEM_ME_PACKAGE_STEP ExtractOemMeFromPackage(const CHAR8* MeFileName) {
  if (!IsPackageMode()) {
    return OemMeNotInPackageMode;
  }
  if (!GetResourceFile(OEM_ME_TOOL_RESOURCE)) {
    return OemMeToolNotInPackage;
  }
  if (!GetResourceFile(MeFileName)) {
    // The tool is of no use without its image; it does not stay behind.
    EfiDeleteFile(OEM_ME_TOOL_NAME);
    return OemMeFileNotInPackage;
  }
  return OemMeExtracted;
}

VOID RemoveOemMePackageFiles(const CHAR8* MeFileName) {
  EfiDeleteFile(OEM_ME_TOOL_NAME);
  CHAR16 name[FILE_PATH_CHARS];
  if (AsciiStrnLenS(MeFileName, FILE_PATH_CHARS) < FILE_PATH_CHARS &&
      !EFI_ERROR(AsciiStrToUnicodeStrS(MeFileName, name, FILE_PATH_CHARS))) {
    EfiDeleteFile(name);
  }
}
