// The walk over the block table: reserved blocks left alone, the blocks
// that hold the BVDT held back and written after all others, so that an
// interrupted update never leaves a new version table over an old image.
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/core/DebugBlockMap.h"
#include "driver/core/Progress.h"
#include "driver/core/Timer.h"
#include "driver/engine/BlockEngine.h"
#include "driver/rom/Bvdt.h"
#include "driver/smi/Transport.h"

namespace {
const CHAR16* const kName = u"WriteImageBlocks";

struct BLOCK_WALK {
  const UINT8* Image;
  UINT32 ImageLength;
  BLOCK_TABLE_ENTRY* Table;
  UINT32 Count;
  // One flag per block: 1 done or skipped, 0 written at the end.
  UINT8* Done;
};

BOOLEAN InBvdtRange(const BVDT_BLOCK_RANGE* Bvdt, UINT32 Address) {
  return Address >= Bvdt->Start && (UINT64)Address - Bvdt->Start < Bvdt->Size;
}

BOOLEAN HoldsBvdt(const BVDT_BLOCK_RANGE* Bvdt, const BLOCK_TABLE_ENTRY* Block) {
  if (!Bvdt->Found || Block->Size == 0) {
    return FALSE;
  }
  return InBvdtRange(Bvdt, Block->Address) || InBvdtRange(Bvdt, (UINT32)(Block->Address + Block->Size - 1));
}

UINT32 ProgressOf(UINT32 Index, UINT32 Count) { return Count > 1 ? Index * 100 / (Count - 1) : 100; }

// The image bytes of every block lie at the running sum of the sizes
// before it; a table that runs past the image is refused before any write.
BOOLEAN FitsImage(const BLOCK_WALK* Walk) {
  UINT64 end = 0;
  for (UINT32 i = 0; i < Walk->Count; i++) {
    end += Walk->Table[i].Size;
  }
  return end <= Walk->ImageLength;
}

BOOLEAN WriteBlocks(BLOCK_WALK* Walk, const BVDT_BLOCK_RANGE* Bvdt) {
  UINT32 offset = 0;
  for (UINT32 i = 0; i < Walk->Count; i++) {
    const BLOCK_TABLE_ENTRY* block = &Walk->Table[i];
    const UINT8* data = Walk->Image + offset;
    offset += block->Size;
    ShowProgress(ProgressOf(i, Walk->Count));
    if (block->Status == BLOCK_STATUS_RESERVED) {
      LogBlockStatus(block->Address, BLOCK_CHAR_RESERVED);
      continue;
    }
    if (HoldsBvdt(Bvdt, block)) {
      Walk->Done[i] = 0;
      LogBlockStatus(block->Address, BLOCK_CHAR_HELD_BACK);
      continue;
    }
    if (!SMI_WriteRom(block->Address, data, block->Size)) {
      return FALSE;
    }
    LogBlockStatus(block->Address, TakeBlockStatusChar());
  }
  return TRUE;
}

BOOLEAN WriteHeldBack(const BLOCK_WALK* Walk) {
  UINT32 offset = 0;
  for (UINT32 i = 0; i < Walk->Count; i++) {
    const BLOCK_TABLE_ENTRY* block = &Walk->Table[i];
    const UINT8* data = Walk->Image + offset;
    offset += block->Size;
    if (Walk->Done[i] != 0) {
      continue;
    }
    DebugMessage(4, u"Write BVDT block 0x%08x size 0x%x\r\n", block->Address, block->Size);
    if (!SMI_WriteRom(block->Address, data, block->Size)) {
      return FALSE;
    }
  }
  return TRUE;
}

// Bvdt NULL: the range is looked up on the flash part.
const CHAR16* RunWalk(BLOCK_WALK* Walk, const BVDT_BLOCK_RANGE* Bvdt) {
  if (!FitsImage(Walk)) {
    return u"Block table exceeds image";
  }
  StartTimer();
  DebugMessage(4, u"===== Rom Block Protect Table =====\r\n");
  ShowBlockProtectTable(Walk->Table, Walk->Count);
  SMI_ApHookPoint(AP_HOOK_START_WRITE_ROM);
  SetMem(Walk->Done, Walk->Count, 1);
  BVDT_BLOCK_RANGE found = {FALSE, 0, 0};
  if (Bvdt == NULL) {
    found.Found = FindBvdtBlock(&found.Start, &found.Size);
    Bvdt = &found;
  }
  if (!WriteBlocks(Walk, Bvdt)) {
    return u"Write ROM failed";
  }
  if (Bvdt->Found && !WriteHeldBack(Walk)) {
    return u"Write BVDT block failed";
  }
  ShowProgress(100);
  if (Walk->Count != 0) {
    LogBlockStatus(Walk->Table[Walk->Count - 1].Address, BLOCK_CHAR_RESERVED);
  }
  return NULL;
}
}  // namespace

BOOLEAN WriteImageBlocks(const UINT8* Image, UINT32 ImageLength) {
  return WriteImageBlocksHoldingBack(Image, ImageLength, NULL);
}

BOOLEAN WriteImageBlocksHoldingBack(const UINT8* Image, UINT32 ImageLength, const BVDT_BLOCK_RANGE* Bvdt) {
  TraceEnter(kName);
  if (Image == NULL) {
    TraceExit(kName, u"Input buffer is NULL");
    return FALSE;
  }
  BLOCK_WALK walk = {Image, ImageLength, CopyBlockTable(), GetTableBlockCount(), NULL};
  walk.Done = (UINT8*)AllocateZeroPool(BLOCK_TABLE_ENTRIES);
  const CHAR16* failure = u"Allocate memory failed";
  if (walk.Table != NULL && walk.Done != NULL) {
    failure = RunWalk(&walk, Bvdt);
  }
  if (walk.Table != NULL) {
    FreePool(walk.Table);
  }
  if (walk.Done != NULL) {
    FreePool(walk.Done);
  }
  TraceExit(kName, failure);
  return failure == NULL;
}
