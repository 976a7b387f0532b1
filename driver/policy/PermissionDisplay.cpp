// The model and version display of the shell flow: the running BIOS and
// the new image, as far as the BIOS's display switches ask for them.
#include "base/BaseString.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/policy/Permission.h"
#include "driver/rom/Bvdt.h"
#include "driver/smi/Platform.h"

namespace {
#define NOT_AVAILABLE u"N/A"
}  // namespace

VOID ShowModelAndVersion() {
  // Asking for the platform information also fills the switches.
  CHAR16 currentModel[PLATFORM_INFO_TEXT_CHARS + 1];
  CHAR16 currentVersion[PLATFORM_INFO_TEXT_CHARS + 1];
  GetPlatformIdentityTexts(currentModel, currentVersion);
  UINT8 switches[BIOS_CONTROL_SWITCHES] = {};
  GetBiosControlSwitches(switches);
  if (GetOption(OptionMc) != 0) {
    // The new identity is changed where it is kept, for the rest of the run.
    StrCpyS(currentModel, PLATFORM_INFO_TEXT_CHARS + 1, NOT_AVAILABLE);
    StrCpyS(currentVersion, PLATFORM_INFO_TEXT_CHARS + 1, NOT_AVAILABLE);
    StrCpyS(gBvdt.ModelName, BVDT_IDENTITY_MAX + 1, NOT_AVAILABLE);
    StrCpyS(gBvdt.Version, BVDT_IDENTITY_MAX + 1, NOT_AVAILABLE);
  }
  const CHAR16* newModel = NULL;
  const CHAR16* newVersion = NULL;
  GetBvdtInfo_FD(&newModel, &newVersion);
  if (GetOption(OptionDi) == 0 && switches[SWITCH_DISPLAY_MODEL_NAME] != 0) {
    Print(u"                           Current BIOS Model Name: %s\n", currentModel);
    Print(u"                           New     BIOS Model Name: %s\n", newModel);
  }
  if (switches[SWITCH_DISPLAY_MODEL_VERSION] != 0) {
    Print(u"                           Current BIOS Version: %s\n", currentVersion);
    Print(u"                           New     BIOS Version: %s\n", newVersion);
  }
}
