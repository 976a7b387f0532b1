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
// A CHAR16 text field of the platform information, with its terminator.
const UINTN kPlatformTextChars = PLATFORM_INFO_VERSION_OFFSET / sizeof(CHAR16);

VOID CopyPlatformText(CHAR16* Destination, const UINT8* Field) {
  StrnCpyS(Destination, kPlatformTextChars + 1, (const CHAR16*)Field, kPlatformTextChars);
}
}  // namespace

VOID ShowModelAndVersion() {
  UINT8 platform[PLATFORM_INFO_SIZE] = {};
  SMI_GetPlatformInfo(platform);
  UINT8 switches[BIOS_CONTROL_SWITCHES] = {};
  GetBiosControlSwitches(switches);
  CHAR16 currentModel[kPlatformTextChars + 1];
  CHAR16 currentVersion[kPlatformTextChars + 1];
  CopyPlatformText(currentModel, platform);
  CopyPlatformText(currentVersion, platform + PLATFORM_INFO_VERSION_OFFSET);
  if (GetOption(OptionMc) != 0) {
    // The new identity is changed where it is kept, for the rest of the run.
    StrCpyS(currentModel, kPlatformTextChars + 1, NOT_AVAILABLE);
    StrCpyS(currentVersion, kPlatformTextChars + 1, NOT_AVAILABLE);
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
