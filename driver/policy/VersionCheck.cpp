// The version check's decision and its comparison with the configuration.
#include "base/BaseString.h"
#include "driver/config/Settings.h"
#include "driver/flows/FlowKind.h"
#include "driver/policy/IdentityTexts.h"
#include "driver/policy/Permission.h"
#include "driver/policy/Version.h"
#include "driver/smi/Platform.h"

namespace {
// How the new version is put to the BIOS over 45h.
const UINT8 kConditionalDataVersion = 4;
const UINT8 kConditionalFormatString = 1;
// [Bios_Version_Check] Flag 2 leaves the check to the BIOS switch.
const UINT32 kVersionFlagAsksBios = 2;

// VERSION_45H_FAILED or VERSION_45H_REFUSED; 0 when the BIOS permits.
INT32 AskBiosToPermit(const CHAR8* New) {
  UINT8 permit = 0;
  UINT16 length = (UINT16)AsciiStrnLenS(New, VERSION_TEXT_MAX);
  if (!SMI_CheckConditionalData(kConditionalDataVersion, kConditionalFormatString, length, (const UINT8*)New,
                                &permit)) {
    return VERSION_45H_FAILED;
  }
  return permit == 0 ? VERSION_45H_REFUSED : 0;
}
}  // namespace

BOOLEAN IsVersionCheckRequired() {
  return IsCheckRequired(gSettings.Bios_Version_Check.Flag, kVersionFlagAsksBios, SWITCH_CHECK_MODEL_VERSION);
}

INT32 VersionCmp(const CHAR8* New, const CHAR8* Current) {
  if (gSettings.Bios_Version_Check.CheckByBios == 1) {
    INT32 permitted = AskBiosToPermit(New);
    if (permitted != 0) {
      return permitted;
    }
  }
  if (New == NULL || New[0] == 0 || Current == NULL || AsciiStrCmp(Current, "N/A") == 0) {
    return VERSION_SKIPPED;
  }
  INT32 result = gSettings.BIOSVersionFormat.BIOSVFEnable == 1
                     ? BiosVerFmtCmp(gSettings.BIOSVersionFormat.VersionFormat, New, Current)
                     : BiosVerCmp(New, Current);
  BOOLEAN sameAllowed = BiosControlSwitch(SWITCH_ALLOW_SAME_VERSION) != 0 || IsSecureFlashMode();
  if (result == 0 && !sameAllowed) {
    return VERSION_SAME;
  }
  return result;
}
