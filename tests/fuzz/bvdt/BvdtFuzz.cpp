// The new image's version table: the BVDT information and identity, and
// the image's own ROM map ("$TELUX") with its private and protection
// forms (the load writes its table to the debug output). Input: the image
// bytes.
#include <cstdint>
#include <vector>

#include "base/MemoryAllocation.h"
#include "driver/rom/Bvdt.h"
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
  fuzz::Begin();
  ResetBvdt();
  // An exact copy, so a read one byte past the image is reported.
  std::vector<UINT8> image(Data, Data + Size);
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
