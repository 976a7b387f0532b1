/*
 * Fetches the platform ROM map with 12h, keeps the two answer buffers as the stored protection and
 * private maps, and serves copies, tables and address lookups from them. SMI_GetPlatformRomMap
 * allocates both buffers and has Telux_12h fill them. It then hands them to StorePlatformRomMap,
 * which frees any earlier pair and counts each map up to its end mark. ResetRomMaps clears this
 * state and the whole ROM map state; ReleaseRomMaps frees the stored buffers. Lookups and tables
 * read only the first ProtectionCount or PrivateCount entries.
 */
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/core/PoolMemory.h"
#include "driver/rom/RegionNames.h"
#include "driver/rom/RomMaps.h"
#include "driver/smi/Transport.h"

PLATFORM_ROM_MAP_STATE gPlatformRomMap;

namespace {
#define REGION_TABLE_COLUMNS                                         \
  u" Type | Start Addr |  End Addr  |    Size    | Description \r\n" \
  u"------+------------+------------+------------+-------------\r\n"
// The end column is Start + Size - 1: Start 0xFFF00000 with Size 0x10000 shows 0xFFF0FFFF.
#define REGION_TABLE_ROW u"  %02xh | 0x%08x | 0x%08x | 0x%08x |%13s\r\n"

UINT32 Trigger12h(TELUX_CALL* Call) { return TeluxTrigger_12h(Call->StageAddress[0], Call->StageAddress[1]); }

// Counts up to the first PROTECTION_MAP_END type, or 200 when no end mark comes. 200 entries of 9
// bytes is 1800 bytes, within both the answer and the buffer.
UINT32 CountProtectionEntries(const PROTECTION_MAP_ENTRY* Map) {
  UINT32 count = 0;
  while (count < PLATFORM_MAP_MAX_ENTRIES && Map[count].Type != PROTECTION_MAP_END) {
    count++;
  }
  return count;
}

// A private map ends at the first entry whose Start is PRIVATE_MAP_END; 200 entries of 8 bytes is
// 1600 bytes.
UINT32 CountPrivateEntries(const PRIVATE_MAP_ENTRY* Map) {
  UINT32 count = 0;
  while (count < PLATFORM_MAP_MAX_ENTRIES && Map[count].Start != PRIVATE_MAP_END) {
    count++;
  }
  return count;
}

VOID ShowRegionRow(ROM_MAP_OUTPUT Output, UINT8 Type, UINT32 Start, UINT32 Size) {
  PrintRomMapLine(Output, REGION_TABLE_ROW, (UINT32)Type, Start, Start + Size - 1, Size, GetRegionTypeName(Type));
}

// A count of 0 gives NULL with no allocation, so a NULL copy is a failure only when entries were
// asked for.
template <typename T>
T* CopyMap(const T* Map, UINT32 Count) {
  return Count == 0 ? NULL : (T*)AllocateCopyPool(Count * sizeof(T), Map);
}
}  // namespace

static_assert(PLATFORM_MAP_MAX_ENTRIES * sizeof(PROTECTION_MAP_ENTRY) <= PLATFORM_MAP_BUFFER_SIZE,
              "the protection map walk stays in its buffer");

// Value-initialises both states without freeing anything, so it belongs before any map is stored
// or after ReleaseRomMaps.
VOID ResetRomMaps() {
  gPlatformRomMap = PLATFORM_ROM_MAP_STATE{};
  gWholeRomMap = WHOLE_ROM_MAP_STATE{};
}

// The counts are zeroed too, so lookups and tables walk no entries once the buffers are gone.
VOID ReleaseRomMaps() {
  ReleaseMemory(&gPlatformRomMap.Protection);
  ReleaseMemory(&gPlatformRomMap.Private);
  gPlatformRomMap.ProtectionCount = 0;
  gPlatformRomMap.PrivateCount = 0;
}

BOOLEAN Telux_12h(UINT8* ProtectionMap, UINT8* PrivateMap) {
  TELUX_CALL call = {};
  call.Name = u"Telux_12h";
  call.SubFunction = 0x12;
  call.Flags = TELUX_CALL_DISPLAY;
  call.Stage[0] = {ProtectionMap, PLATFORM_MAP_ANSWER_SIZE, PLATFORM_MAP_ANSWER_SIZE, ProtectionMap,
                   PLATFORM_MAP_ANSWER_SIZE};
  call.Stage[1] = {PrivateMap, PLATFORM_MAP_ANSWER_SIZE, PLATFORM_MAP_ANSWER_SIZE, PrivateMap,
                   PLATFORM_MAP_ANSWER_SIZE};
  call.Trigger = Trigger12h;
  return TeluxStandardCall(&call);
}

// Ownership of both buffers moves here; the previous pair is freed first and these are kept until
// the next store or ReleaseRomMaps.
VOID StorePlatformRomMap(UINT8* ProtectionMap, UINT8* PrivateMap) {
  ReleaseRomMaps();
  gPlatformRomMap.Protection = (PROTECTION_MAP_ENTRY*)ProtectionMap;
  gPlatformRomMap.Private = (PRIVATE_MAP_ENTRY*)PrivateMap;
  gPlatformRomMap.ProtectionCount = CountProtectionEntries(gPlatformRomMap.Protection);
  gPlatformRomMap.PrivateCount = CountPrivateEntries(gPlatformRomMap.Private);
}

BOOLEAN SMI_GetPlatformRomMap() {
  TraceEnter(u"SMI_GetPlatformRomMap");
  UINT8* protection = (UINT8*)AllocateZeroPool(PLATFORM_MAP_BUFFER_SIZE);
  UINT8* privateMap = (UINT8*)AllocateZeroPool(PLATFORM_MAP_BUFFER_SIZE);
  if (protection == NULL || privateMap == NULL) {
    FreePool(protection);
    FreePool(privateMap);
    TraceExit(u"SMI_GetPlatformRomMap", u"Allocate memory failed");
    return FALSE;
  }
  // When 12h fails, both new buffers are freed and the maps stored earlier stay as they were.
  if (!Telux_12h(protection, privateMap)) {
    FreePool(protection);
    FreePool(privateMap);
    TraceExit(u"SMI_GetPlatformRomMap", u"");
    return FALSE;
  }
  StorePlatformRomMap(protection, privateMap);
  DebugMessage(4, u"Get Platform ROM map protection. (12h)\r\n");
  // NULL shows the stored maps that were just counted.
  ShowPrivateRegionMap(NULL, 0, RomMapInDebugLog);
  ShowProtectionRegionMap(NULL, 0, RomMapInDebugLog);
  TraceExit(u"SMI_GetPlatformRomMap", NULL);
  return TRUE;
}

BOOLEAN CopyPlatformRomMaps(UINT32* PrivateCount, PRIVATE_MAP_ENTRY** PrivateMap, UINT32* ProtectionCount,
                            PROTECTION_MAP_ENTRY** ProtectionMap) {
  PRIVATE_MAP_ENTRY* privateMap = NULL;
  PROTECTION_MAP_ENTRY* protectionMap = NULL;
  BOOLEAN copied = TRUE;
  // A map is copied only when its output is given and it has entries; otherwise its output stays
  // NULL.
  if (PrivateMap != NULL && gPlatformRomMap.PrivateCount != 0) {
    privateMap = CopyMap(gPlatformRomMap.Private, gPlatformRomMap.PrivateCount);
    copied = privateMap != NULL;
  }
  // The protection map is copied only when the private copy succeeded, so a failure leaves at most
  // one copy to release.
  if (copied && ProtectionMap != NULL && gPlatformRomMap.ProtectionCount != 0) {
    protectionMap = CopyMap(gPlatformRomMap.Protection, gPlatformRomMap.ProtectionCount);
    copied = protectionMap != NULL;
  }
  // Half a pair of maps is no pair: the caller gets neither.
  if (!copied) {
    ReleaseMemory(&privateMap);
    ReleaseMemory(&protectionMap);
  }
  // On failure the counts read 0, so no count is paired with a NULL copy.
  if (PrivateCount != NULL) {
    *PrivateCount = copied ? gPlatformRomMap.PrivateCount : 0;
  }
  if (PrivateMap != NULL) {
    *PrivateMap = privateMap;
  }
  if (ProtectionCount != NULL) {
    *ProtectionCount = copied ? gPlatformRomMap.ProtectionCount : 0;
  }
  if (ProtectionMap != NULL) {
    *ProtectionMap = protectionMap;
  }
  return copied;
}

// With a NULL Map, the stored map and its count replace both arguments, and the Count passed in is
// ignored.
VOID ShowPrivateRegionMap(const PRIVATE_MAP_ENTRY* Map, UINT32 Count, ROM_MAP_OUTPUT Output) {
  if (Map == NULL) {
    Map = gPlatformRomMap.Private;
    Count = gPlatformRomMap.PrivateCount;
  }
  PrintRomMapLine(Output, u"                Private Region MAP\r\n" REGION_TABLE_COLUMNS);
  for (UINT32 i = 0; i < Count; i++) {
    // Private rows carry type FEh, which GetRegionTypeName names "Private Map".
    ShowRegionRow(Output, REGION_TYPE_PRIVATE_MAP, Map[i].Start, Map[i].Size);
  }
  PrintRomMapLine(Output, u"\r\n");
}

VOID ShowProtectionRegionMap(const PROTECTION_MAP_ENTRY* Map, UINT32 Count, ROM_MAP_OUTPUT Output) {
  if (Map == NULL) {
    Map = gPlatformRomMap.Protection;
    Count = gPlatformRomMap.ProtectionCount;
  }
  PrintRomMapLine(Output, u"                Protection Region MAP\r\n" REGION_TABLE_COLUMNS);
  for (UINT32 i = 0; i < Count; i++) {
    ShowRegionRow(Output, Map[i].Type, Map[i].Start, Map[i].Size);
  }
  PrintRomMapLine(Output, u"\r\n");
}

// The private map is searched first, so an address in both maps reports REGION_TYPE_PRIVATE;
// within a map, the first entry that holds it wins. Type may be NULL.
BOOLEAN GetRegionTypeAt(UINT32 Address, UINT8* Type) {
  for (UINT32 i = 0; i < gPlatformRomMap.PrivateCount; i++) {
    const PRIVATE_MAP_ENTRY* entry = &gPlatformRomMap.Private[i];
    if (IsInRegion(Address, entry->Start, entry->Size)) {
      if (Type != NULL) {
        *Type = REGION_TYPE_PRIVATE;
      }
      return TRUE;
    }
  }
  for (UINT32 i = 0; i < gPlatformRomMap.ProtectionCount; i++) {
    const PROTECTION_MAP_ENTRY* entry = &gPlatformRomMap.Protection[i];
    if (IsInRegion(Address, entry->Start, entry->Size)) {
      if (Type != NULL) {
        *Type = entry->Type;
      }
      return TRUE;
    }
  }
  return FALSE;
}
