// The platform check: the new image's model name against the platform's,
// or the platform's against the configured list.
#include "base/BaseString.h"
#include "base/UefiLib.h"
#include "driver/config/Settings.h"
#include "driver/core/TextBasics.h"
#include "driver/policy/Identity.h"
#include "driver/policy/IdentityTexts.h"

namespace {
// [Platform_Check] Flag 2 looks the platform up in the list; Flag 3
// leaves the check to the BIOS switch.
const UINT32 kPlatformFlagList = 2;
const UINT32 kPlatformFlagAsksBios = 3;
// List entries are compared up to this many characters.
const UINTN kListCompareChars = 255;
}  // namespace

BOOLEAN IsPlatformNameCheckRequired() {
  return IsCheckRequired(gSettings.Platform_Check.Flag, kPlatformFlagAsksBios, SWITCH_CHECK_MODEL_NAME);
}

INT32 PlatformCmp(const CHAR8* New, const CHAR8* Current, UINT32* Index) {
  if (Index != NULL) {
    *Index = PLATFORM_INDEX_NONE;
  }
  if (gSettings.Platform_Check.Flag != kPlatformFlagList) {
    return AsciiStrCmp(Current, New) == 0 ? 0 : PLATFORM_NAME_MISMATCH;
  }
  for (UINT32 i = 0; i < PLATFORM_NAMES; i++) {
    const CHAR8* entry = gSettings.Platform_Check.PlatformName[i];
    if (entry[0] == 0) {
      continue;
    }
    if (Index != NULL) {
      *Index = i;
    }
    if (AsciiStrnCmp(entry, Current, kListCompareChars) == 0) {
      return 0;
    }
  }
  return PLATFORM_NO_MATCH;
}

BOOLEAN GetPlatformChkStatus() {
  IDENTITY_TEXTS texts;
  ReadIdentities(&texts);
  CHAR8 current[IDENTITY_TEXT_SIZE];
  CHAR8 image[IDENTITY_TEXT_SIZE];
  TextToAscii(texts.CurrentModel, current);
  TextToAscii(texts.NewModel, image);
  UINT32 index = PLATFORM_INDEX_NONE;
  INT32 result = PlatformCmp(image, current, &index);
  if (IsPlatformVendor(VENDOR_ID_DELL)) {
    if (result != 0) {
      ShowDellModelMismatchBox(texts.CurrentModel, texts.NewModel);
      return FALSE;
    }
    return TRUE;
  }
  if (result == PLATFORM_NAME_MISMATCH) {
    Print(u"Model name not match.\r\n");
    return FALSE;
  }
  if (result == PLATFORM_NO_MATCH) {
    Print(u"No matched ID in [Platform_Check].\r\n");
    return FALSE;
  }
  return TRUE;
}
