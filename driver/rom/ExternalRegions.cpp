/*
 * Asks, through the Telux 17h call, for the external region maps of the flash part and keeps the
 * answer: the current map at its start and the new map at EXTERNAL_NEW_MAP_OFFSET. Each map runs
 * to an end-type entry and is summarised into fixed slots by region type. The current map stays in
 * gExternalRegions, pointing into the answer buffer, and serves the lookups by type and by
 * address. The map is asked for once, on the first HasExternalRegionMap or an explicit
 * GetExternalRegionMaps. A selection mask and the ME lock then split the current regions into
 * selected and unselected ones, and the blocks of the unselected ones are marked reserved.
 */
#include "driver/rom/ExternalRegions.h"

#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/core/PoolMemory.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RegionNames.h"
#include "driver/smi/Transport.h"

EXTERNAL_REGION_STATE gExternalRegions;

namespace {
#define EXTERNAL_TABLE_HEADER                                                              \
  u"                External Region MAP\r\n"                                               \
  u" Type | Start Addr |  End Addr  |    Size    |   Offset   |Access| Description \r\n" \
  u"------+------------+------------+------------+------------+------+-------------\r\n"
#define EXTERNAL_TABLE_ROW u"  %02xh | 0x%08x | 0x%08x | 0x%08x | 0x%08x |   %x  |%13s\r\n"

// Summary slot order.
const UINT8 kSummaryTypes[EXTERNAL_SUMMARY_SLOTS] = {
    EXTERNAL_REGION_DESCRIPTOR,    EXTERNAL_REGION_BIOS,        EXTERNAL_REGION_ME, EXTERNAL_REGION_GBE,
    EXTERNAL_REGION_PLATFORM_DATA, EXTERNAL_REGION_IGNITION_ME,
};

// Both the current map at offset 0 and the new map at EXTERNAL_NEW_MAP_OFFSET can be walked for
// their full EXTERNAL_MAP_MAX_ENTRIES without leaving the answer.
static_assert(EXTERNAL_NEW_MAP_OFFSET + EXTERNAL_MAP_MAX_ENTRIES * sizeof(EXTERNAL_REGION_ENTRY) <=
                  EXTERNAL_ANSWER_SIZE,
              "both map walks stay in the answer");

UINT32 Trigger17h(TELUX_CALL* Call) { return TeluxTrigger_17h(Call->StageAddress[0], Call->StageAddress[1]); }

UINT32 CountEntries(const EXTERNAL_REGION_ENTRY* Map) {
  UINT32 count = 0;
  // A map with no end entry counts as full, at EXTERNAL_MAP_MAX_ENTRIES.
  while (count < EXTERNAL_MAP_MAX_ENTRIES && Map[count].Type != EXTERNAL_MAP_END) {
    count++;
  }
  return count;
}

const EXTERNAL_REGION_ENTRY* FindEntry(const EXTERNAL_REGION_ENTRY* Map, UINT32 Count, UINT8 Type) {
  for (UINT32 i = 0; i < Count; i++) {
    // When a map repeats a type, its first entry of that type wins.
    if (Map[i].Type == Type) {
      return &Map[i];
    }
  }
  return NULL;
}

// Fills the slots of the types the map holds; the others keep what they had.
UINT32 Summarise(const EXTERNAL_REGION_ENTRY* Map, EXTERNAL_REGION_SUMMARY* Summary) {
  UINT32 count = CountEntries(Map);
  // An empty map leaves the summary as it was and prints no table.
  if (count == 0) {
    return 0;
  }
  for (UINT32 slot = 0; slot < EXTERNAL_SUMMARY_SLOTS; slot++) {
    const EXTERNAL_REGION_ENTRY* entry = FindEntry(Map, count, kSummaryTypes[slot]);
    if (entry != NULL) {
      Summary->Slot[slot] = {entry->Offset, entry->Size, entry->Access};
    }
  }
  ShowExternalRegionMap(Map, count, RomMapInDebugLog);
  return count;
}

VOID ReserveRegion(const EXTERNAL_REGION_ENTRY* Entry) {
  if (Entry != NULL) {
    // Offsets count from the ROM base and the end is inclusive: base 0xFF000000, offset 0x1000 and
    // size 0x2000 reserve 0xFF001000 to 0xFF002FFF.
    UINT32 start = GetRomBase() + Entry->Offset;
    MarkBlocks(start, start + Entry->Size - 1, BLOCK_STATUS_RESERVED);
  }
}

const EXTERNAL_REGION_ENTRY* CurrentEntry(UINT8 Type) {
  return FindEntry(gExternalRegions.Current, gExternalRegions.CurrentCount, Type);
}
}  // namespace

VOID ResetExternalRegions() { gExternalRegions = EXTERNAL_REGION_STATE{}; }

VOID ReleaseExternalRegions() {
  // Current points into Answer, so both are dropped together.
  ReleaseMemory(&gExternalRegions.Answer);
  gExternalRegions.Current = NULL;
  gExternalRegions.CurrentCount = 0;
}

BOOLEAN Telux_17h(UINT8* Answer, const UINT8* Request) {
  TELUX_CALL call = {};
  call.Name = u"Telux_17h";
  call.SubFunction = 0x17;
  call.Stage[0] = {Answer, EXTERNAL_ANSWER_SIZE, EXTERNAL_ANSWER_SIZE, Answer, EXTERNAL_ANSWER_SIZE};
  call.Stage[1] = {Request, EXTERNAL_REQUEST_SIZE, EXTERNAL_REQUEST_SIZE, NULL, 0};
  call.Trigger = Trigger17h;
  BOOLEAN ok = TeluxStandardCall(&call);
  // The dump runs whether or not the call succeeded.
  if (Answer != NULL) {
    DebugMessage(4, u"===== 17h Info =====\r\n");
    DumpHex(Answer, EXTERNAL_DUMP_LENGTH);
    DebugMessage(4, u"\r\n");
    DumpHex(Answer + EXTERNAL_NEW_MAP_OFFSET, EXTERNAL_DUMP_LENGTH);
  }
  return ok;
}

VOID ProcessExternalRegionAnswer(UINT8* Answer) {
  const EXTERNAL_REGION_ENTRY* current = (const EXTERNAL_REGION_ENTRY*)Answer;
  DebugMessage(4, u"(Current)\r\n");
  // Current keeps pointing into Answer, so Answer must stay allocated while the lookups run.
  gExternalRegions.Current = current;
  gExternalRegions.CurrentCount = Summarise(current, &gExternalRegions.CurrentSummary);
  DebugMessage(4, u"(New)\r\n");
  Summarise((const EXTERNAL_REGION_ENTRY*)(Answer + EXTERNAL_NEW_MAP_OFFSET), &gExternalRegions.NewSummary);
}

BOOLEAN GetExternalRegionMaps(const UINT8* Image) {
  UINT8* request = (UINT8*)AllocateZeroPool(EXTERNAL_REQUEST_SIZE);
  UINT8* answer = (UINT8*)AllocateZeroPool(EXTERNAL_REQUEST_SIZE);
  if (request == NULL || answer == NULL) {
    FreePool(request);
    FreePool(answer);
    return FALSE;
  }
  // Without an image the request stays all zeros.
  if (Image != NULL) {
    CopyMem(request, Image, EXTERNAL_REQUEST_SIZE);
  }
  BOOLEAN ok = Telux_17h(answer, request);
  FreePool(request);
  // This is set even when the call fails, so HasExternalRegionMap does not ask again.
  gExternalRegions.MapAsked = TRUE;
  gExternalRegions.MapAnswered = ok;
  if (!ok) {
    FreePool(answer);
    return FALSE;
  }
  // The earlier answer is released only after a successful call, so a failed call keeps the maps
  // already held.
  ReleaseExternalRegions();
  // The answer buffer now belongs to gExternalRegions until ReleaseExternalRegions.
  gExternalRegions.Answer = answer;
  ProcessExternalRegionAnswer(answer);
  return TRUE;
}

BOOLEAN HasExternalRegionMap() {
  if (!gExternalRegions.MapAsked) {
    GetExternalRegionMaps(NULL);
  }
  // TRUE only when the call succeeded and the current map has at least one entry.
  return gExternalRegions.MapAnswered && gExternalRegions.CurrentCount != 0;
}

BOOLEAN GetCurrentExternalRegion(UINT8 Type, EXTERNAL_REGION_SLOT* Region) {
  const EXTERNAL_REGION_ENTRY* entry = CurrentEntry(Type);
  if (entry == NULL) {
    return FALSE;
  }
  if (Region != NULL) {
    *Region = {entry->Offset, entry->Size, entry->Access};
  }
  return TRUE;
}

VOID GetCurrentRegionSummary(EXTERNAL_REGION_SUMMARY* Summary) {
  if (Summary != NULL) {
    *Summary = gExternalRegions.CurrentSummary;
  }
}

BOOLEAN HasIgnitionMe() { return CurrentEntry(EXTERNAL_REGION_IGNITION_ME) != NULL; }

// Once set, the ME side counts as left out in every later selection split.
VOID SetMeLocked() { gExternalRegions.MeLocked = TRUE; }

UINT32 GetExternalRegionCount() { return gExternalRegions.CurrentCount; }

BOOLEAN GetExternalRegionTypeAt(UINT32 Address, UINT8* Type) {
  UINT32 romBase = GetRomBase();
  for (UINT32 i = 0; i < gExternalRegions.CurrentCount; i++) {
    const EXTERNAL_REGION_ENTRY* entry = &gExternalRegions.Current[i];
    // The first current region that holds the address gives the type.
    if (IsInRegion(Address, romBase + entry->Offset, entry->Size)) {
      if (Type != NULL) {
        *Type = entry->Type;
      }
      return TRUE;
    }
  }
  return FALSE;
}

VOID ShowExternalRegionMap(const EXTERNAL_REGION_ENTRY* Map, UINT32 Count, ROM_MAP_OUTPUT Output) {
  // A NULL map shows the stored current map.
  if (Map == NULL) {
    Map = gExternalRegions.Current;
    Count = gExternalRegions.CurrentCount;
  }
  UINT32 romBase = GetRomBase();
  PrintRomMapLine(Output, EXTERNAL_TABLE_HEADER);
  for (UINT32 i = 0; i < Count; i++) {
    UINT32 start = romBase + Map[i].Offset;
    PrintRomMapLine(Output, EXTERNAL_TABLE_ROW, (UINT32)Map[i].Type, start, start + Map[i].Size - 1, Map[i].Size,
                    Map[i].Offset, (UINT32)Map[i].Access, GetExternalRegionName(Map[i].Type));
  }
  PrintRomMapLine(Output, u"\r\n");
}

VOID SetRegionSelection(UINT8 Selection) { gExternalRegions.Selection = Selection; }

namespace {
// The current map's regions on the side LeftOut asks for, in the order
// ReserveUnselectedRegions marks them. A locked ME is left out even when
// selected.
UINT32 CollectRegions(BOOLEAN LeftOut, const EXTERNAL_REGION_ENTRY** Regions) {
  UINT8 selection = gExternalRegions.Selection;
  const EXTERNAL_REGION_ENTRY* me = CurrentEntry(EXTERNAL_REGION_ME);
  struct SIDE {
    BOOLEAN LeftOut;
    const EXTERNAL_REGION_ENTRY* Region;
  };
  // The marking order is descriptor, BIOS, ME, GbE, platform data. The ME slot falls back to the
  // ignition ME when there is no ME entry, and it counts as left out when locked.
  const SIDE order[UNSELECTED_REGIONS_MAX] = {
      {(selection & REGION_SELECT_DESCRIPTOR) == 0, CurrentEntry(EXTERNAL_REGION_DESCRIPTOR)},
      {(selection & REGION_SELECT_BIOS) == 0, CurrentEntry(EXTERNAL_REGION_BIOS)},
      {(selection & REGION_SELECT_ME) == 0 || gExternalRegions.MeLocked,
       me != NULL ? me : CurrentEntry(EXTERNAL_REGION_IGNITION_ME)},
      {(selection & REGION_SELECT_GBE) == 0, CurrentEntry(EXTERNAL_REGION_GBE)},
      {(selection & REGION_SELECT_PLATFORM_DATA) == 0, CurrentEntry(EXTERNAL_REGION_PLATFORM_DATA)},
  };
  UINT32 count = 0;
  for (const SIDE& side : order) {
    // Both flags are turned into true or false before comparing, so any nonzero LeftOut matches
    // any left-out side; absent regions are skipped.
    if (side.Region != NULL && (side.LeftOut != FALSE) == (LeftOut != FALSE)) {
      Regions[count++] = side.Region;
    }
  }
  return count;
}
}  // namespace

UINT32 GetUnselectedRegions(const EXTERNAL_REGION_ENTRY** Regions) { return CollectRegions(TRUE, Regions); }

UINT32 GetSelectedRegions(const EXTERNAL_REGION_ENTRY** Regions) { return CollectRegions(FALSE, Regions); }

VOID ReserveUnselectedRegions() {
  DebugMessage(4, u"Set Rsvd 17h |enable| (0x%x)\r\n", (UINT32)gExternalRegions.Selection);
  // The array is sized like CollectRegions' order table, so every side fits.
  const EXTERNAL_REGION_ENTRY* regions[UNSELECTED_REGIONS_MAX] = {};
  UINT32 count = GetUnselectedRegions(regions);
  for (UINT32 i = 0; i < count; i++) {
    ReserveRegion(regions[i]);
  }
}
