// The new image's version table: the BVDT information and the image
// identity that fits the running platform, and the image's own ROM map
// ("$TELUX") with its private and protection forms (the load writes its
// table to the debug output). Input: a flags byte (bit 0: [Platform_Check]
// compares by its list, whose first name is the platform's); the platform
// information as the BIOS stored it (11h: a u16 length and up to 1024
// bytes, CHAR16 model name at 0 and version at 512, not necessarily
// terminated); then the image bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/MemoryAllocation.h"
#include "driver/config/Settings.h"
#include "driver/rom/Bvdt.h"
#include "driver/smi/Platform.h"
#include "tests/fuzz/support/FuzzEnv.h"

namespace {
volatile UINT32 gSink;

void CheckIdentity(const CHAR16* Text) {
  UINTN n = 0;
  while (n <= BVDT_IDENTITY_MAX && Text[n] != 0) {
    n++;
  }
  if (n > BVDT_IDENTITY_MAX) {
    __builtin_trap();  // the identity texts stay terminated in their buffers
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::Begin(Data, Size);
  ResetBvdt();
  ResetPlatform();
  ResetSettings();
  fuzz::InputReader in(Data, Size);
  const UINT8 flags = in.Byte();
  const std::vector<uint8_t> platform = in.Piece(PLATFORM_INFO_SIZE);
  gPlatform.PlatformInfoAsked = TRUE;
  if (!platform.empty()) {
    std::memcpy(gPlatform.PlatformInfo, platform.data(), platform.size());
  }
  if ((flags & 1) != 0) {
    gSettings.Platform_Check.Flag = 2;
    gSettings.PlatformVersion.Flag = 1;
    for (UINTN i = 0; i < 255 && i < platform.size() / 2 && platform[2 * i] != 0; i++) {
      gSettings.Platform_Check.PlatformName[0][i] = (CHAR8)platform[2 * i];
    }
    std::memcpy(gSettings.PlatformVersion.Version[0], "9.9", 4);
  }
  // An exact copy, so a read one byte past the image is reported.
  std::vector<UINT8> image = in.Rest();
  BVDT_INFO info;
  gSink = GetBvdtInfoFromBuffer(image.data(), image.size(), &info);
  gSink = GetBvdtInfoFromBuffer(image.data(), image.size(), NULL);
  gSink = SetBvdtInfo_FD(image.data(), image.size());
  const CHAR16* model = NULL;
  const CHAR16* version = NULL;
  if (GetBvdtInfo_FD(&model, &version)) {
    CheckIdentity(model);
    CheckIdentity(version);
  }
  if (LoadBvdtRomMap(image.data(), image.size())) {
    const UINT8* types = NULL;
    UINT32 count = 0;
    GetBvdtRomMapEntries(&types, &count);
    if (count > BVDT_ROM_MAP_MAX_ENTRIES) {
      __builtin_trap();
    }
    UINT32 sum = 0;
    for (UINT32 i = 0; i < count; i++) {
      sum += types[i];
    }
    UINT32 privateCount = 0;
    UINT32 protectionCount = 0;
    PRIVATE_MAP_ENTRY* privateMap = NULL;
    PROTECTION_MAP_ENTRY* protectionMap = NULL;
    GetBvdtRomMap(&privateCount, &privateMap, &protectionCount, &protectionMap);
    if (privateCount + protectionCount > count) {
      __builtin_trap();
    }
    for (UINT32 i = 0; i < privateCount; i++) {
      sum += privateMap[i].Size;
    }
    for (UINT32 i = 0; i < protectionCount; i++) {
      sum += protectionMap[i].Size;
    }
    gSink = sum;
    if (privateMap != NULL) {
      FreePool(privateMap);
    }
    if (protectionMap != NULL) {
      FreePool(protectionMap);
    }
  }
  fuzz::ExpectPoolReleased();
  return 0;
}
