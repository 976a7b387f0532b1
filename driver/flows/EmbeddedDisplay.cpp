#include "base/UefiLib.h"
#include "driver/config/Settings.h"
#include "driver/flows/EmbeddedFlow.h"
#include "driver/rom/Bvdt.h"
#include "driver/smi/Platform.h"

// One Print a line: a line stays under the console's 320 characters with
// the longest texts either side may give.
VOID ShowEmbeddedModelAndVersion() {
  CHAR16 currentModel[PLATFORM_INFO_TEXT_CHARS + 1];
  CHAR16 currentVersion[PLATFORM_INFO_TEXT_CHARS + 1];
  GetPlatformIdentityTexts(currentModel, currentVersion);
  const CHAR16* newModel = NULL;
  const CHAR16* newVersion = NULL;
  GetBvdtInfo_FD(&newModel, &newVersion);
  if (gSettings.Platform_Check.Flag == 2) {
    newModel = currentModel;
  }
  Print(u"                           Current BIOS Model Name: %s\n", currentModel);
  Print(u"                           New     BIOS Model Name: %s\n", newModel);
  Print(u"                           Current System BIOS Version: %s\n", currentVersion);
  Print(u"                           New     BIOS  Image Version: %s\n\n", newVersion);
}
