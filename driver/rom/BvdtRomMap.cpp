// The image's own ROM map ("$TELUX" in the image): loading, its table,
// and its private and protection forms for the protection policy.
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/core/Debug.h"
#include "driver/core/FileAccess.h"
#include "driver/core/PoolMemory.h"
#include "driver/rom/Bvdt.h"
#include "driver/rom/BvdtMarkers.h"
#include "driver/rom/RegionNames.h"

namespace {
#define BVDT_TABLE_HEADER                                                   \
  u"                BVDT Protect/Private Region MAP\r\n"                    \
  u" Type | Start Addr |  End Addr  |    Size    | Action | Description \r\n" \
  u"------+------------+------------+------------+--------+-------------\r\n"
// Size is printed as End - Start + 1, and the region name is padded to 13 characters.
#define BVDT_TABLE_ROW u"  %02xh | 0x%08x | 0x%08x | 0x%08x |    %d   |%13s\r\n"

// The load shows the table in the debug log at level 0; ShowBvdtRomMap
// on the console.
VOID PrintBvdtRomMap(ROM_MAP_OUTPUT Output) {
  PrintRomMapLine(Output, BVDT_TABLE_HEADER);
  for (UINT32 i = 0; i < gBvdtRomMap.Count; i++) {
    UINT8 type = gBvdtRomMap.Type[i];
    UINT32 start = gBvdtRomMap.Start[i];
    UINT32 end = gBvdtRomMap.End[i];
    PrintRomMapLine(Output, BVDT_TABLE_ROW, (UINT32)type, start, end, end - start + 1, (UINT32)gBvdtRomMap.Action[i],
                    GetRegionTypeName(type));
  }
}

// Without maps, counts each kind and names every entry in the debug log;
// with them, fills them in the same order.
VOID SplitBvdtRomMap(PRIVATE_MAP_ENTRY* Private, UINT32* PrivateCount, PROTECTION_MAP_ENTRY* Protection,
                     UINT32* ProtectionCount) {
  // p and q count the private and protection entries; the counting call and the filling call give
  // the same numbers as long as gBvdtRomMap does not change between them.
  UINT32 p = 0;
  UINT32 q = 0;
  for (UINT32 i = 0; i < gBvdtRomMap.Count; i++) {
    UINT32 start = gBvdtRomMap.Start[i];
    UINT32 size = gBvdtRomMap.End[i] - start + 1;
    // Only private-map entries go to the private list; every other type, unknown ones included,
    // becomes a protection entry that keeps its type.
    if (gBvdtRomMap.Type[i] == REGION_TYPE_PRIVATE_MAP) {
      if (Private == NULL) {
        DebugMessage(4, u" Private region #%d [%08X] (%8X)\r\n", p, start, size);
      } else {
        Private[p] = PRIVATE_MAP_ENTRY{start, size};
      }
      p++;
    } else {
      if (Protection == NULL) {
        DebugMessage(4, u" Protect region #%d [%08X] (%8X)\r\n", q, start, size);
      } else {
        Protection[q] = PROTECTION_MAP_ENTRY{gBvdtRomMap.Type[i], start, size};
      }
      q++;
    }
  }
  *PrivateCount = p;
  *ProtectionCount = q;
}
}  // namespace

BOOLEAN LoadBvdtRomMap(const UINT8* Image, UINTN ImageLength) {
  // The reset empties the lists but Found is put back, so once an image carried a map the flag
  // stays set even when this image has none.
  BOOLEAN found = gBvdtRomMap.Found;
  gBvdtRomMap = BVDT_ROM_MAP_STATE{};
  gBvdtRomMap.Found = found;
  UINTN at = 0;
  if (!FindBvdtMarker(BvdtMarkerRomMap, Image, ImageLength, &at)) {
    return FALSE;
  }
  gBvdtRomMap.Found = TRUE;
  // A map cut short by the image's end ends there.
  for (UINT32 walked = 0; walked < BVDT_ROM_MAP_MAX_ENTRIES; walked++, at += sizeof(BVDT_ROM_MAP_RAW_ENTRY)) {
    // Offset is compared before the subtraction so it cannot wrap, and an entry cut short by the
    // image's end is not read.
    if (at > ImageLength || ImageLength - at < sizeof(BVDT_ROM_MAP_RAW_ENTRY)) {
      break;
    }
    BVDT_ROM_MAP_RAW_ENTRY raw;
    // The entry is copied into a local, so the packed 10-byte entry needs no alignment in the
    // image.
    CopyMem(&raw, Image + at, sizeof(raw));
    if (raw.Type == BVDT_ROM_MAP_END) {
      break;
    }
    // Entries with zero Start and Size are skipped but still count toward the 200 walked, so at
    // most 200 raw entries are read.
    if (raw.Start == 0 && raw.Size == 0) {
      continue;
    }
    UINT32 n = gBvdtRomMap.Count++;
    gBvdtRomMap.Type[n] = raw.Type;
    gBvdtRomMap.Start[n] = raw.Start;
    // End is inclusive: Start 0xFFF00000 with Size 0x10000 gives 0xFFF0FFFF.
    gBvdtRomMap.End[n] = raw.Start + raw.Size - 1;
    gBvdtRomMap.Action[n] = raw.Action;
  }
  PrintBvdtRomMap(RomMapInDebugLogAtLevel0);
  return TRUE;
}

BOOLEAN GetBvdtRomMapEntries(const UINT8** Types, UINT32* Count) {
  if (Types != NULL) {
    *Types = gBvdtRomMap.Type;
  }
  if (Count != NULL) {
    *Count = gBvdtRomMap.Count;
  }
  return TRUE;
}

BOOLEAN IsBvdtRomMapFound() { return gBvdtRomMap.Found; }

VOID ShowBvdtRomMap() { PrintBvdtRomMap(RomMapOnConsole); }

// This goes through LoadBvdtRomMap, so the file's map replaces the stored one and may set Found
// for the rest of the run.
BOOLEAN ShowImageBvdtRomMap(const CHAR16* FileName) {
  VOID* image = NULL;
  UINT32 size = 0;
  if (!EfiReadFile(FileName, &image, &size)) {
    Print(u"Error: Load file failed!\r\n");
    return FALSE;
  }
  BOOLEAN found = LoadBvdtRomMap((const UINT8*)image, size);
  // The stored map holds copies, so the file's contents are freed before the result is checked.
  FreePool(image);
  if (!found) {
    Print(u"Error: The region map is NOT found!\r\n");
    return FALSE;
  }
  ShowBvdtRomMap();
  return TRUE;
}

BOOLEAN GetBvdtRomMap(UINT32* PrivateCount, PRIVATE_MAP_ENTRY** PrivateMap, UINT32* ProtectionCount,
                      PROTECTION_MAP_ENTRY** ProtectionMap) {
  const CHAR16 name[] = u"GetBvdtRomMap";
  TraceEnter(name);
  UINT32 privateCount = 0;
  UINT32 protectionCount = 0;
  // The first pass, with no lists, only counts each kind and logs the entries; the second pass
  // fills lists of exactly those sizes.
  SplitBvdtRomMap(NULL, &privateCount, NULL, &protectionCount);
  PRIVATE_MAP_ENTRY* privateMap = NULL;
  PROTECTION_MAP_ENTRY* protectionMap = NULL;
  if (privateCount > 0) {
    privateMap = (PRIVATE_MAP_ENTRY*)AllocatePool(privateCount * sizeof(PRIVATE_MAP_ENTRY));
  }
  if (protectionCount > 0) {
    protectionMap = (PROTECTION_MAP_ENTRY*)AllocatePool(protectionCount * sizeof(PROTECTION_MAP_ENTRY));
  }
  // A kind with no entries needs no list, so only a failed allocation for a non-empty kind makes
  // this FALSE.
  BOOLEAN copied = (privateCount == 0 || privateMap != NULL) && (protectionCount == 0 || protectionMap != NULL);
  if (!copied) {
    // Both lists are released, even one that was allocated, so the caller gets no map and both
    // counts are 0.
    ReleaseMemory(&privateMap);
    ReleaseMemory(&protectionMap);
    privateCount = 0;
    protectionCount = 0;
  } else {
    SplitBvdtRomMap(privateMap, &privateCount, protectionMap, &protectionCount);
    DebugMessage(4, u"===== BVDT Private MAP =====\r\n");
    // A kind with no entries dumps a NULL list of length 0.
    DumpHex(privateMap, privateCount * sizeof(PRIVATE_MAP_ENTRY));
    DebugMessage(4, u"===== BVDT Protection MAP =====\r\n");
    DumpHex(protectionMap, protectionCount * sizeof(PROTECTION_MAP_ENTRY));
  }
  if (PrivateCount != NULL) {
    *PrivateCount = privateCount;
  }
  if (ProtectionCount != NULL) {
    *ProtectionCount = protectionCount;
  }
  // A map the caller does not take is not kept.
  if (PrivateMap != NULL) {
    *PrivateMap = privateMap;
  } else {
    ReleaseMemory(&privateMap);
  }
  if (ProtectionMap != NULL) {
    *ProtectionMap = protectionMap;
  } else {
    ReleaseMemory(&protectionMap);
  }
  TraceExit(name, copied ? NULL : u"Allocate memory failed");
  return copied;
}
