#include "driver/policy/IdentityTexts.h"

#include "driver/cmdline/Options.h"
#include "driver/flows/FlowKind.h"
#include "driver/rom/Bvdt.h"

VOID ReadIdentities(IDENTITY_TEXTS* Texts) {
  // The answer was taken at initialisation; a failure here leaves empty
  // texts, which no check mistakes for a match.
  GetPlatformIdentityTexts(Texts->CurrentModel, Texts->CurrentVersion);
  GetBvdtInfo_FD(&Texts->NewModel, &Texts->NewVersion);
}

UINT8 BiosControlSwitch(UINTN Index) {
  UINT8 switches[BIOS_CONTROL_SWITCHES] = {};
  GetBiosControlSwitches(switches);
  return Index < BIOS_CONTROL_SWITCHES ? switches[Index] : 0;
}

BOOLEAN IsCheckRequired(UINT32 Flag, UINT32 BiosDecidesFlag, UINTN SwitchIndex) {
  if (IsSecureFlashMode() || GetOption(OptionMc) != 0 || Flag == 0) {
    return FALSE;
  }
  if (Flag != BiosDecidesFlag) {
    return TRUE;
  }
  return BiosControlSwitch(SwitchIndex) != 0;
}
