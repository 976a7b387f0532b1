// The region of the flash part that holds the current BVDT: the block
// engine writes its blocks last, so an interrupted update leaves the old
// version table in place.
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/rom/Bvdt.h"
#include "driver/rom/BvdtMarkers.h"
#include "driver/smi/ReadWriteRom.h"

static_assert(BVDT_WHOLE_MAP_BUFFER_SIZE == WHOLE_MAP_MAX_ENTRIES * sizeof(WHOLE_MAP_ENTRY), "whole map copy");

namespace {
const CHAR16 kName[] = u"FindBvdtBlock";

// 1 when the region holds "$BVDT", 0 when not, -1 on a failure (traced).
INTN SearchRegion(const WHOLE_MAP_ENTRY* Region) {
  UINT8* contents = (UINT8*)AllocatePool(Region->Size);
  if (contents == NULL) {
    TraceExit(kName, u"Allocate memory failed");
    return -1;
  }
  if (!SMI_ReadRom(Region->Start, Region->Size, contents, NULL)) {
    FreePool(contents);
    TraceExit(kName, u"Read ROM failed");
    return -1;
  }
  BOOLEAN found = FindBvdtMarker(BvdtMarkerTable, contents, Region->Size, NULL);
  FreePool(contents);
  return found ? 1 : 0;
}
}  // namespace

BOOLEAN FindBvdtBlock(UINT32* Start, UINT32* Size) {
  TraceEnter(kName);
  WHOLE_MAP_ENTRY* map = (WHOLE_MAP_ENTRY*)AllocateZeroPool(BVDT_WHOLE_MAP_BUFFER_SIZE);
  if (map == NULL) {
    TraceExit(kName, u"Allocate memory failed");
    return FALSE;
  }
  UINT8 count = 0;
  if (!SMI_GetWholeRomMap(map, &count)) {
    FreePool(map);
    TraceExit(kName, u"Get whole ROM map failed");
    return FALSE;
  }
  BOOLEAN found = FALSE;
  for (UINT8 i = 0; i < count && !found; i++) {
    const WHOLE_MAP_ENTRY* region = &map[i];
    if (region->Type != WHOLE_MAP_TYPE_OEM_DATA) {
      continue;
    }
    INTN result = SearchRegion(region);
    if (result < 0) {
      FreePool(map);
      return FALSE;
    }
    if (result > 0) {
      found = TRUE;
      if (Start != NULL) {
        *Start = region->Start;
      }
      if (Size != NULL) {
        *Size = region->Size;
      }
      DebugMessage(4, u"BVDT found in block Address= 0x%08x Size= 0x%x\r\n", region->Start, region->Size);
    }
  }
  FreePool(map);
  TraceExit(kName, NULL);
  return found;
}
