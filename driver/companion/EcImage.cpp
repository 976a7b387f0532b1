// The EC image buffer's content and the EC size index.
#include "base/BaseMemory.h"
#include "driver/companion/EcUpdate.h"
#include "driver/core/Resources.h"
#include "driver/engine/BlockModelCheck.h"

EC_UPDATE_STATE gEcUpdate;

VOID ResetEcUpdate() { gEcUpdate = EC_UPDATE_STATE{}; }

namespace {
const UINT32 kEcSizes[EC_SIZE_INDEX_COUNT] = {0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000};
}  // namespace

UINT8 EcSizeToIndex(UINT32 Size) {
  for (UINT8 i = 0; i < EC_SIZE_INDEX_COUNT; i++) {
    if (kEcSizes[i] == Size) {
      return i;
    }
  }
  return EC_SIZE_INDEX_NONE;
}

UINT32 EcIndexToSize(UINT8 Index) { return Index < EC_SIZE_INDEX_COUNT ? kEcSizes[Index] : 0; }

// A shorter image leaves the bytes of an earlier, longer one behind it:
// the last block of a block-by-block write carries them. The 1Bh exchange
// sends the same image ahead of the BIOS when -ecb or -ecbp asks for it.
BOOLEAN SetEcImage(const UINT8* Data, UINT32 Length) {
  if (gWorkBuffers.EcImage == NULL || Length > EC_IMAGE_BUFFER_SIZE || (Data == NULL && Length != 0)) {
    return FALSE;
  }
  if (Length != 0) {
    CopyMem(gWorkBuffers.EcImage, Data, Length);
  }
  gEcUpdate.ImageLength = Length;
  SetModelCheckEcImage(gWorkBuffers.EcImage, Length);
  return TRUE;
}
