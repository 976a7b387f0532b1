// The image identity: the model name and version of the new image that
// fit the running platform, as the policy checks compare them.
#include "base/BaseMemory.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/TextBasics.h"
#include "driver/rom/Bvdt.h"
#include "driver/smi/Platform.h"

BVDT_STATE gBvdt;
BVDT_ROM_MAP_STATE gBvdtRomMap;

namespace {
const CHAR16 kName[] = u"SetBvdtInfo_FD";
const CHAR16 kNotAvailable[] = u"N/A";
// The model names of the platform and of [Platform_Check] are compared
// over this many characters.
const UINTN kNameCompareMax = 255;
#define PLATFORM_CHECK_BY_LIST 2

VOID SetIdentityText(CHAR16* Identity, const CHAR8* Text, UINTN Width) {
  UINTN length = BvdtFieldLength(Text, Width < BVDT_IDENTITY_MAX ? Width : BVDT_IDENTITY_MAX);
  for (UINTN i = 0; i < length; i++) {
    Identity[i] = (UINT8)Text[i];
  }
  Identity[length] = 0;
  if (length == 0) {
    CopyMem(Identity, kNotAvailable, sizeof(kNotAvailable));
  }
}

// Name (a terminated text) equals the first Width characters of Field.
BOOLEAN IsSameName(const CHAR8* Field, UINTN Width, const CHAR8* Name) {
  UINTN length = BvdtFieldLength(Field, Width);
  return BvdtFieldLength(Name, length + 1) == length && CompareMem(Field, Name, length) == 0;
}

// The platform's model name in ASCII; empty when the BIOS does not say.
VOID GetPlatformModelName(CHAR8* Name) {
  CHAR16 info[PLATFORM_INFO_SIZE / sizeof(CHAR16)] = {};
  Name[0] = 0;
  if (SMI_GetPlatformInfo((UINT8*)info)) {
    TextToAscii(info, Name);
  }
}
}  // namespace

VOID ResetBvdt() {
  gBvdt = BVDT_STATE{};
  gBvdtRomMap = BVDT_ROM_MAP_STATE{};
}

BOOLEAN SetBvdtInfo_FD(const UINT8* Image, UINTN ImageLength) {
  TraceEnter(kName);
  CopyMem(gBvdt.ModelName, kNotAvailable, sizeof(kNotAvailable));
  CopyMem(gBvdt.Version, kNotAvailable, sizeof(kNotAvailable));
  if (!GetBvdtInfoFromBuffer(Image, ImageLength, &gBvdt.Info)) {
    TraceExit(kName, u"BVDT table signature Not Found\r\n");
    return FALSE;
  }
  CHAR8 platform[TEXT_TO_ASCII_MAX + 1];
  GetPlatformModelName(platform);

  const BVDT_INFO& info = gBvdt.Info;
  const CHAR8* model = info.ModelName[0];
  const CHAR8* version = info.Version[0];
  UINTN modelWidth = BVDT_SLOT_SIZE;
  UINTN versionWidth = BVDT_SLOT_SIZE;
  for (UINTN slot = 0; slot < BVDT_SLOTS; slot++) {
    // An empty slot names no model.
    if (info.ModelName[slot][0] != 0 && IsSameName(info.ModelName[slot], BVDT_SLOT_SIZE, platform)) {
      model = info.ModelName[slot];
      version = info.Version[slot];
      break;
    }
  }
  if (gSettings.Platform_Check.Flag == PLATFORM_CHECK_BY_LIST) {
    DebugMessage(4, u"Multi platform compare\r\n");
    for (UINTN n = 0; n < PLATFORM_NAMES; n++) {
      const CHAR8* listed = gSettings.Platform_Check.PlatformName[n];
      if (listed[0] != 0) {
        model = listed;
        modelWidth = INI_TEXT_SIZE;
        if (gSettings.PlatformVersion.Flag == 1) {
          version = gSettings.PlatformVersion.Version[n];
          versionWidth = INI_TEXT_SIZE;
        }
      }
      if (IsSameName(listed, kNameCompareMax, platform)) {
        break;
      }
    }
  }
  SetIdentityText(gBvdt.ModelName, model, modelWidth);
  SetIdentityText(gBvdt.Version, version, versionWidth);
  DebugMessage(4, u" Platform  (%s)\r\n  Version  (%s)\r\n", gBvdt.ModelName, gBvdt.Version);
  TraceExit(kName, NULL);
  return TRUE;
}

BOOLEAN GetBvdtInfo_FD(const CHAR16** ModelName, const CHAR16** Version) {
  if (ModelName != NULL) {
    *ModelName = gBvdt.ModelName;
  }
  if (Version != NULL) {
    *Version = gBvdt.Version;
  }
  return TRUE;
}
