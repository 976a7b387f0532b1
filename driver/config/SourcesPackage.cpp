// The shell flow's configuration in package mode: the package's INI pack
// takes the place of platform.ini, the packed image that of the image file.
#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/config/Settings.h"
#include "driver/config/Sources.h"
#include "driver/core/Banner.h"
#include "driver/core/Debug.h"
#include "driver/core/DriverEntry.h"
#include "driver/core/Payloads.h"
#include "driver/package/MultiFd.h"
#include "driver/package/Package.h"

BOOLEAN LoadConfigFromPackage() {
  // A pack that could not be read was reported when the package was
  // opened; the settings it carries must not silently fall to defaults.
  if (IsPackageIniDamaged()) {
    return FALSE;
  }
  UINT32 iniLength = 0;
  const CHAR8* ini = GetPackageIniText(&iniLength);
  if (ini != NULL && iniLength != 0) {
    DebugMessage(0, u"ref. configure | ext|\r\n");
    if (!LoadIniCopy(ini, iniLength, TRUE)) {
      return FALSE;
    }
    if (gSettings.MULTI_FD.Flag != 1) {
      return TRUE;
    }
    if (!SelectMultiFdEntry()) {
      return FALSE;
    }
  }
  UINT8* image = NULL;
  UINT32 imageLength = 0;
  if (!LoadPackageFD(&image, &imageLength)) {
    return FALSE;
  }
  BOOLEAN loaded = TRUE;
  if (CarriesDriverIdentification(image, imageLength)) {
    loaded = LoadImageIni(image, imageLength);
  }
  FreePool(image);
  return loaded;
}
