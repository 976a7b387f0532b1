// The update of the command-line flow: the image file read (in package
// mode the package's image), its kind
// recognised (secure capsule, PFAT image, RBU image, plain image), the checks the
// platform and the configuration ask for, the user's confirmation, then
// the engine that the platform and the image call for.
#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/companion/Ec.h"
#include "driver/config/Settings.h"
#include "driver/config/OverrideVariable.h"
#include "driver/config/Sources.h"
#include "driver/core/Banner.h"
#include "driver/core/Debug.h"
#include "driver/core/FileAccess.h"
#include "driver/core/KeyWait.h"
#include "driver/engine/Plan.h"
#include "driver/flows/Completion.h"
#include "driver/flows/ShellFlow.h"
#include "driver/package/Package.h"
#include "driver/policy/Identity.h"
#include "driver/policy/Permission.h"
#include "driver/policy/Power.h"
#include "driver/rom/Bvdt.h"
#include "driver/secure/Capsule.h"
#include "driver/secure/Pfat.h"
#include "driver/secure/PfatCalls.h"
#include "driver/secure/Rbu.h"

namespace {
const CHAR16 kPfatSecureRequired[] =
    u"Error:\r\nIt only supports to flash signed PFAT secure image on current platform.\r\n"
    u"The image to be updated is not a valid PFAT secure image.\r\n";
const CHAR16 kSecureRequired[] =
    u"It only supports to flash secure BIOS on current platform.\r\nThe image to be updated is not a secure BIOS.\r\n";
const CHAR16 kPfatPrivateMovement[] =
    u"Pfat platform updata can't set Platform.ini [Others] EnablePrivateRegionMovement = 1\n";
const CHAR16 kPfatProtectionMovement[] =
    u"Pfat platform updata can't set Platform.ini [Others] EnableProtectionRegionMovement = 1\n";
const CHAR16 kPfatRequired[] =
    u"It only supports to flash PFAT BIOS on current platform.\r\nThe image to be updated is not a PFAT BIOS.\r\n";
const CHAR16 kRbuPrivateMovement[] =
    u"RBU BIOS updata can't set Platform.ini [Others] EnablePrivateRegionMovement = 1\n";
const CHAR16 kRbuProtectionMovement[] =
    u"RBU BIOS updata can't set Platform.ini [Others] EnableProtectionRegionMovement = 1\n";
const CHAR16 kRbuRequired[] =
    u"It only supports to flash RBU BIOS on current platform.\r\nThe image to be updated is not a RBU BIOS.\r\n";

// The image to be flashed, released at the end of the update.
struct SHELL_IMAGE {
  UINT8* Data;
  UINT32 Length;
};

BOOLEAN LoadImageFile(const CHAR16* FileName, SHELL_IMAGE* Image) {
  if (IsPackageMode()) {
    return LoadPackageFD(&Image->Data, &Image->Length);
  }
  VOID* buffer = NULL;
  if (!EfiReadFile(FileName, &buffer, &Image->Length)) {
    ShowShellBanner(FALSE);
    Print(u"\r\n    Error:\r\n    the FD file not found. (%s)\r\n\r\n", FileName);
    return FALSE;
  }
  Image->Data = (UINT8*)buffer;
  return TRUE;
}

// An image of exactly the BIOS region's size updates that region, as if
// -bios had been given, also for the configuration a capsule takes along.
VOID SelectBiosRegionForBiosOnlyImage(const SHELL_IMAGE& Image) {
  if (!IsBiosOnlyImg(Image.Data, Image.Length)) {
    return;
  }
  gOptions.Flags[OptionBios] = 1;
  gSettings.Region.BIOS = 1;
  SetIniString("Region", "BIOS", "1");
}

// -ec / -ecp: only the EC, from the whole file.
BOOLEAN UpdateEcOnly(const SHELL_IMAGE& Image) {
  if (!SMI_CheckEcPartSize(Image.Length) || !SetEcImage(Image.Data, Image.Length)) {
    return FALSE;
  }
  BOOLEAN written = WriteEc(GetOption(OptionEc) != 0);
  SetStatus_16h(COMPLETION_UNCHANGED, COMPLETION_UNCHANGED);
  return written;
}

// A platform that takes one kind of image only (PFAT, RBU) moves no region
// and refuses any other image, each with its own message.
BOOLEAN IsOnlyItsImageGiven(BOOLEAN ItsImage, const CHAR16* PrivateText, const CHAR16* ProtectionText,
                            const CHAR16* RequiredText) {
  if (gSettings.Others.EnablePrivateRegionMovement == 1) {
    Print(PrivateText);
    return FALSE;
  }
  if (gSettings.Others.EnableProtectionRegionMovement == 1) {
    Print(ProtectionText);
    return FALSE;
  }
  if (!ItsImage) {
    Print(RequiredText);
    return FALSE;
  }
  return TRUE;
}

// Platform kinds in the order secure, PFAT, OEM secure, legacy; a message
// row ends the update with FALSE.
BOOLEAN RunEngine(const SHELL_IMAGE& Image, BOOLEAN Secure, BOOLEAN OemSecure) {
  const BOOLEAN capsule = IsSecureCapsule(NULL);
  if (Secure) {
    if (!capsule) {
      Print(kSecureRequired);
      return FALSE;
    }
    SetIniOverrideVariable(NULL, 0);
    return FuncUpdate_via48h(Image.Data, Image.Length);
  }
  if (IsSupportPfat()) {
    return IsOnlyItsImageGiven(IsPfatImage(), kPfatPrivateMovement, kPfatProtectionMovement, kPfatRequired) &&
           FuncUpdate_via42h(Image.Data, Image.Length);
  }
  if (OemSecure) {
    return IsOnlyItsImageGiven(IsRbuImage(), kRbuPrivateMovement, kRbuProtectionMovement, kRbuRequired) &&
           FuncUpdate_via4Ch(Image.Data, Image.Length);
  }
  if (capsule) {
    return FuncUpdate_via48h(Image.Data, Image.Length);
  }
  if (IsPfatImage()) {
    return FuncUpdate_via42h(Image.Data, Image.Length);
  }
  if (IsRbuImage()) {
    return FuncUpdate_via4Ch(Image.Data, Image.Length);
  }
  return FuncUpdate_via15h(Image.Data, Image.Length);
}

// Everything between the loaded image and the engine. FALSE ends the
// update; *Done set means -e ran instead and its result is the update's.
BOOLEAN CheckAndConfirm(const SHELL_IMAGE& Image, BOOLEAN Secure, BOOLEAN* Done, BOOLEAN* Result) {
  if (!CheckSecureImageAccepted()) {
    Print(u"\r\n");
    return FALSE;
  }
  const BOOLEAN capsule = IsSecureCapsule(NULL);
  if (Secure && IsSupportPfat()) {
    // A signed PFAT capsule carries both PFAT containers beside its BIOS.
    if (!capsule || !HasCapsulePfatContainers()) {
      Print(kPfatSecureRequired);
      return FALSE;
    }
  }
  if (!Secure && ProcessPfatImage(Image.Data, Image.Length) && !CheckPfatImageValid()) {
    return FALSE;
  }
  if (DetectRbuImage(Image.Data, Image.Length) && !CheckRbuChecksum(Image.Data, Image.Length)) {
    return FALSE;
  }
  if (GetOption(OptionFixedRange) != 0) {
    *Done = TRUE;
    *Result = IsValidCommand_e(Image.Data, Image.Length);
    return TRUE;
  }
  const BOOLEAN meOnly = IsNativeMeOnlyCapsule();
  if (!meOnly && !SetBvdtInfo_FD(Image.Data, Image.Length)) {
    Print(u"Error: Get image platform info failed.\r\n");
    return FALSE;
  }
  ShowModelAndVersion();
  Print(u"\r\n\r\n");
  if (!meOnly && Func_PlatformCheck(Image.Data, Image.Length) < 0) {
    return FALSE;
  }
  if (GetOption(OptionU) != 0) {
    Print(u"\r\n                Dangerous! Do you want to flash BIOS? (Y/N)\r\n");
    CHAR16 key = PauseForKeyChar();
    if (key != u'Y' && key != u'y') {
      Print(u"\r\n                Exit by user.\r\n");
      return FALSE;
    }
  }
  return SMI_OemOdmCustom2(CUSTOMIZATION_2_BEFORE_FLASH, CUSTOMIZATION_2_STATUS_NONE);
}

BOOLEAN UpdateFromImage(const SHELL_IMAGE& Image) {
  SelectBiosRegionForBiosOnlyImage(Image);
  SetStatus_region();
  LeaveMeRegionToOemTool();
  ShowAcPowerNotice(gSettings.AC_Adapter.LauncherAcWarning);
  ShowShellBanner(FALSE);
  // One look at the file serves both: a capsule never takes -ec or -ecp,
  // they read as not set for it.
  AnalyzeSecureImage(Image.Data, Image.Length);
  SetSecureImageOption(IsSecureCapsule(NULL));
  if (GetOption(OptionEc) != 0 || GetOption(OptionEcp) != 0) {
    return UpdateEcOnly(Image);
  }
  SetSecureUpdateViaEsp(gSettings.SecureUpdate.viaESP);
  const BOOLEAN secure = IsSecurePlatform();
  // Asked in the order the engine choice tests the platform kinds; both
  // answers are kept for the run.
  IsSupportPfat();
  const BOOLEAN oemSecure = IsOemSecurePlatform();
  BOOLEAN done = FALSE;
  BOOLEAN result = FALSE;
  if (!CheckAndConfirm(Image, secure, &done, &result)) {
    return FALSE;
  }
  if (done) {
    return result;
  }
  return RunEngine(Image, secure, oemSecure);
}
}  // namespace

BOOLEAN ShellUpdate(const CHAR16* FileName) {
  SHELL_IMAGE image = {NULL, 0};
  if (!LoadImageFile(FileName, &image)) {
    return FALSE;
  }
  BOOLEAN result = UpdateFromImage(image);
  FreePool(image.Data);
  return result;
}

VOID ShellUpdateEc() {
  const BOOLEAN capsule = IsSecureCapsule(NULL);
  if (gOptions.ForceTypeTable[FORCE_TYPE_ECBP] != 0 && !capsule) {
    DebugMessage(4, u" Command -ecbp\r\n");
    WriteEc(FALSE);
  } else if (GetOption(OptionEcb) != 0 && !capsule) {
    DebugMessage(4, u" Command -ecb\r\n");
    WriteEc(TRUE);
  } else if (IsEcInCapsule(NULL) && !IsSecurePlatform()) {
    const BOOLEAN progress = gSettings.UpdateEC.Progress_Bar == 1;
    DebugMessage(4, progress ? u" ProgressBar=1\r\n" : u" ProgressBar=0\r\n");
    WriteEc(!progress);
  }
}
