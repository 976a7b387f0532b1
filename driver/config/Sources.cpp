/*
 * Chooses where each flow's platform.ini text comes from and loads it through LoadOption: the
 * embedded flow takes the override variable or the INI payload in the driver, and the shell flow
 * takes the package, or platform.ini and then the image file's INI. Loads layer, so a later one
 * decides each setting it reads. FuncChk_configure ends the shell flow by rejecting one
 * combination of the merged settings.
 */
#include "driver/config/Sources.h"

#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/cmdline/CommandLine.h"
#include "driver/config/OverrideVariable.h"
#include "driver/config/Settings.h"
#include "driver/core/Banner.h"
#include "driver/core/Debug.h"
#include "driver/core/DriverEntry.h"
#include "driver/core/FileAccess.h"
#include "driver/core/Payloads.h"
#include "driver/package/MultiFd.h"
#include "driver/package/Package.h"

BOOLEAN LoadEmbeddedConfiguration() {
  // Nothing is loaded: the settings keep their defaults.
  if (IsNativeMeOnly()) {
    return TRUE;
  }
  // The variable, when a shell run left one, replaces the carried INI.
  return GetIniOverrideVariable() || GetCfg_Secure();
}

BOOLEAN LoadIniCopy(const VOID* Text, UINT32 Length, BOOLEAN ReadMultiFd) {
  // LoadOption normalises the text it is given in place.
  CHAR8* copy = Length < 0xFFFFFFFFu ? (CHAR8*)AllocateZeroPool((UINTN)Length + 1) : NULL;
  if (copy == NULL) {
    return FALSE;
  }
  CopyMem(copy, Text, Length);
  BOOLEAN loaded = LoadOption(copy, &Length, ReadMultiFd);
  FreePool(copy);
  return loaded;
}

BOOLEAN GetCfg_Secure() {
  const CHAR16* name = u"GetCfg_Secure";
  TraceEnter(name);
  // The container was checked to lie inside the driver's image.
  UINT32 size = PayloadLength(PayloadSlotIniImage);
  if (size == 0) {
    Print(u"Error:\r\nSettings buffer is empty!\r\n");
    TraceExit(name, u"ini in capsule is empty");
    return FALSE;
  }
  // LoadIniCopy fails only when an allocation does, which is what the message reports.
  if (!LoadIniCopy(PayloadData(PayloadSlotIniImage), size)) {
    Print(u"Error:\r\nAllocate memory failed (0x%X)\r\n", size);
    TraceExit(name, u"Allocate memory failed");
    return FALSE;
  }
  DebugMessage(0, u"Reference configure from capsule\r\n");
  TraceExit(name, NULL);
  return TRUE;
}

namespace {
VOID ShowFdFileNotFound(const CHAR16* ImageFileName) {
  ShowShellBanner(FALSE);
  Print(u"\r\n    Error:\r\n    the FD file not found. (%s)\r\n\r\n", ImageFileName);
}

// The [MULTI_FD] conditions pick the image: the matched entry's file name
// replaces ImageFileName (IMAGE_FILE_NAME_CHARS characters).
BOOLEAN SelectMultiFdImage(CHAR16* ImageFileName) {
  // The entry is chosen first; a name too long for the buffer makes StrCpyS fail and the result
  // FALSE.
  return SelectMultiFdEntry() && ImageFileName != NULL &&
         !EFI_ERROR(StrCpyS(ImageFileName, IMAGE_FILE_NAME_CHARS, GetMultiFdFileName()));
}
}  // namespace

BOOLEAN LoadConfigFromFiles(CHAR16* ImageFileName) {
  VOID* ini = NULL;
  UINT32 iniSize = 0;
  if (EfiReadFile(u"platform.ini", &ini, &iniSize)) {
    DebugMessage(0, u"formal ref. configure | ext|\r\n");
    // Only this load reads [MULTI_FD]; the buffer is freed at once because LoadOption keeps its
    // own copy.
    BOOLEAN loaded = LoadOption((CHAR8*)ini, &iniSize, TRUE);
    FreePool(ini);
    if (!loaded) {
      return FALSE;
    }
    // With platform.ini found and no multi-image selection, the image file is neither opened nor
    // its INI read.
    if (!IsMultiFdSelectionOn()) {
      return TRUE;
    }
    if (!SelectMultiFdImage(ImageFileName)) {
      return FALSE;
    }
  }
  // A name that fills its buffer without an end is no name.
  if (ImageFileName == NULL || StrnLenS(ImageFileName, IMAGE_FILE_NAME_CHARS) >= IMAGE_FILE_NAME_CHARS) {
    return FALSE;
  }
  VOID* image = NULL;
  UINT32 imageSize = 0;
  if (!EfiReadFile(ImageFileName, &image, &imageSize)) {
    ShowFdFileNotFound(ImageFileName);
    return FALSE;
  }
  DebugMessage(0, u"formal ref. configure | FD|\r\n");
  BOOLEAN loaded = TRUE;
  // An image without the identification is no error: its INI is not read and the settings stay as
  // loaded.
  if (CarriesDriverIdentification((const UINT8*)image, imageSize)) {
    loaded = LoadImageIni((const UINT8*)image, imageSize);
  }
  FreePool(image);
  return loaded;
}

BOOLEAN FuncChk_configure(CHAR16* ImageFileName) {
  const CHAR16* name = u"FuncChk_configure";
  TraceEnter(name);
  if (IsPackageMode()) {
    if (!LoadConfigFromPackage()) {
      TraceExit(name, u"Get ini from package failed");
      return FALSE;
    }
  } else if (!LoadConfigFromFiles(ImageFileName)) {
    TraceExit(name, u"");
    return FALSE;
  }
  // Tested after all loads, so the two values may come from different texts.
  if (gSettings.Others.EnableProtectionRegionMovement == 1 && gSettings.ForceFlash.ALL == 1) {
    Print(u"Platform.ini can't set [ForceFlash] ALL=1 and [Others] EnableProtectionRegionMovement=1 at the same "
          u"time\n");
    TraceExit(name, u"ini setting conflict");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}
