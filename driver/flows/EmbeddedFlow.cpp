// The update the launcher runs: the BIOS image and configuration carried
// in the driver, no command line, no questions. One linear sequence; the
// first step that fails ends it with its trace reason, and the launcher
// reports the failure. Three paths: native ME only, PFAT, legacy blocks.
#include "base/UefiLib.h"
#include "driver/companion/Ec.h"
#include "driver/companion/Me.h"
#include "driver/companion/MeNative.h"
#include "driver/config/Settings.h"
#include "driver/config/Sources.h"
#include "driver/core/Banner.h"
#include "driver/core/Debug.h"
#include "driver/core/Initialize.h"
#include "driver/core/KeyWait.h"
#include "driver/core/Payloads.h"
#include "driver/core/Timer.h"
#include "driver/engine/Plan.h"
#include "driver/flows/Completion.h"
#include "driver/flows/EmbeddedFlow.h"
#include "driver/flows/FlowKind.h"
#include "driver/flows/Flows.h"
#include "driver/policy/CommonFlash.h"
#include "driver/policy/Permission.h"
#include "driver/policy/Power.h"
#include "driver/rom/Bvdt.h"
#include "driver/secure/Pfat.h"
#include "driver/smi/Platform.h"

namespace {
const CHAR16 kName[] = u"UefvEdizaMain";

const CHAR16 kFactoryCopyFailed[] =
    u"Flash process will be terminated!\r\n"
    u"Restoring factory copy failed.\r\n"
    u"It may cause by onboard BIOS doesn't support the TELUX interface of factory copy restore.\r\n"
    u"Please contact OEM BIOS engineer to add the feature.\r\n\r\n"
    u"Press any key to end flash process.\r\n";

BOOLEAN Fail(const CHAR16* Reason) { return TraceReturn(kName, Reason, FALSE); }
BOOLEAN Succeed(const CHAR16* Reason) { return TraceReturn(kName, Reason, TRUE); }

// The ME update takes 16 bytes of OEM identification; a container too
// short for them is passed as none rather than read past its end.
const UINT8* OemIdentification() {
  return PayloadLength(PayloadSlotOemId) >= ME_OEM_ID_SIZE ? PayloadData(PayloadSlotOemId) : NULL;
}

BOOLEAN UpdateCarriedMe() {
  return UpdateNativeMe(PayloadData(PayloadSlotMeImage), PayloadLength(PayloadSlotMeImage), OemIdentification(),
                        TRUE);
}

VOID ShowLoadingLines() {
  Print(u"\r                           Loading New BIOS Image: Done\r\n");
  if (IsEcImagePresent()) {
    Print(u"\r                           Loading EC Image: Done\r\n");
  }
  if (IsMeImagePresent()) {
    Print(u"\r                           Loading Native ME Image: Done\r\n");
  }
  Print(u"\r\n");
}

// PFAT platforms take only signed blocks: without the carried PFAT pair
// there is nothing they would accept, even where a legacy update could run.
BOOLEAN UpdatePfat(const UINT8* Bios, UINT32 BiosLength) {
  if (!IsPfatImagePresent()) {
    Print(u"It only supports to flash PFAT BIOS on current platform.\r\n"
          u"The image to be updated is not a PFAT BIOS.\r\n");
    return Fail(u"Update BIOS failed");
  }
  DebugMessage(4, u"Embedded PFAT Image\r\n");
  if (!FlashPfatImage(Bios, BiosLength, PayloadData(PayloadSlotPfatHeader), PayloadLength(PayloadSlotPfatHeader),
                      PayloadData(PayloadSlotPfatCertificate), PayloadLength(PayloadSlotPfatCertificate))) {
    return Fail(u"Update PFAT failed");
  }
  return Succeed(u"Update PFAT Success");
}

// The legacy update and what follows it; the EC update and the wake-up
// alarm cannot undo a BIOS that is already written, so their results do
// not count.
BOOLEAN UpdateLegacy(const UINT8* Bios, UINT32 BiosLength) {
  if (!EfiUpdate_via15h(Bios, BiosLength)) {
    return Fail(u"Update BIOS failed");
  }
  if (gSettings.FactoryCopy.Restore == 1) {
    if (!FuncTelux_49h()) {
      Print(kFactoryCopyFailed);
      PauseForKey();
      return Fail(u"Factory copy restore failed");
    }
    DelayMs(FACTORY_COPY_SETTLE_MS);
  }
  if (IsPlatformVendor(VENDOR_ID_ACER)) {
    FuncSpecific_16h(COMPLETION_ACTION_NOTHING, COMPLETION_STATUS_ENTIRE);
  }
  UefiUpdateEc();
  if (gSettings.AutoWakeup.Flag == 1) {
    AutoWakeup(gSettings.AutoWakeup.interval);
  }
  Print(u"\n                           Update Progress: Completed\r\n");
  PauseAtCompletion();
  return Succeed(NULL);
}
}  // namespace

BOOLEAN EFIAPI UefvEdizaMain() {
  TraceEnter(kName);
  SetFlowKind(FlowKindLauncher);
  InitialIniStructure();
  if (!Initialize()) {
    return Fail(u"Initialize failed");
  }
  const BOOLEAN meOnly = IsNativeMeOnly();
  if (!LoadEmbeddedConfiguration()) {
    Print(u"Error:\r\nLoad settings failed!\r\n");
    return Fail(u"Load ini failed");
  }
  if (!CallingNecessarySmi()) {
    return Fail(u"Calling necessary TELUX failed");
  }
  ShowAcPowerNotice(gSettings.AC_Adapter.SecurityAcWarning);
  ShowEmbeddedBanner(TRUE);
  if (meOnly) {
    DebugMessage(4, u"Update Native ME only\r\n");
    if (!UpdateCarriedMe()) {
      return Fail(u"Update Native ME failed");
    }
    return Succeed(u"Update Native ME Only");
  }

  SetStatus_region();
  // The OEM tool is not run here; the ME region is left as it is.
  LeaveMeRegionToOemTool();
  EnterSecureFlashMode();
  OemOdmCustomization1();
  if (!IsPlatformVendor(VENDOR_ID_DELL) && !CheckPowerStatus()) {
    return Fail(u"Power check failed");
  }
  ShowLoadingLines();

  const UINT8* bios = PayloadData(PayloadSlotBiosImage);
  const UINT32 biosLength = PayloadLength(PayloadSlotBiosImage);
  if (!LoadBvdtRomMap(bios, biosLength) && IsBvdtRomMapRequired()) {
    Print(u"Error: Get BVDT ROM map failed\r\n");
    PauseForKey();
    return Fail(u"Get BVDT ROM map filed");
  }
  if (!SetBvdtInfo_FD(bios, biosLength)) {
    return Fail(u"Get BVDT info from input image failed");
  }
  ShowEmbeddedModelAndVersion();
  if (gSettings.CommonFlash.Present != 0 && !CommonFlashCheck()) {
    return Fail(u"Common flash feature failed");
  }
  if (IsEcImagePresent()) {
    const UINT32 ecLength = PayloadLength(PayloadSlotEcImage);
    // An image the EC buffer cannot hold would leave the EC update
    // without its image: it fails the size check too.
    if (!SMI_CheckEcPartSize(ecLength) || !SetEcImage(PayloadData(PayloadSlotEcImage), ecLength)) {
      return Fail(u"EC size check failed");
    }
  }
  if (IsMeImagePresent() && !UpdateCarriedMe()) {
    return Fail(u"Update Native ME failed");
  }
  if (IsSupportPfat()) {
    return UpdatePfat(bios, biosLength);
  }
  return UpdateLegacy(bios, biosLength);
}
