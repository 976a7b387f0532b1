// The flash-descriptor (external) region maps of 17h: the regions as they
// are on the flash part (current) and as a new image lays them out (new),
// their summaries, lookups and tables, and the reservation of the regions
// an update does not cover.
#pragma once
#include "driver/rom/RomMaps.h"

#define EXTERNAL_REQUEST_SIZE 4096
#define EXTERNAL_ANSWER_SIZE 512
#define EXTERNAL_NEW_MAP_OFFSET 256
#define EXTERNAL_MAP_MAX_ENTRIES 5
#define EXTERNAL_MAP_END 0xFF
#define EXTERNAL_SUMMARY_SLOTS 6
#define EXTERNAL_DUMP_LENGTH 64

// Region-selection bits of an update.
#define REGION_SELECT_BIOS 0x01
#define REGION_SELECT_GBE 0x02
#define REGION_SELECT_ME 0x04
#define REGION_SELECT_DESCRIPTOR 0x08
#define REGION_SELECT_PLATFORM_DATA 0x10

#pragma pack(push, 1)
struct EXTERNAL_REGION_ENTRY {
  UINT8 Type;
  UINT32 Offset;  // from the ROM base
  UINT32 Size;
  UINT8 Access;
};

struct EXTERNAL_REGION_SLOT {
  UINT32 Offset;
  UINT32 Size;
  UINT8 Access;
};

// Descriptor, BIOS, ME, GbE, Platform Data, Ignition ME.
struct EXTERNAL_REGION_SUMMARY {
  EXTERNAL_REGION_SLOT Slot[EXTERNAL_SUMMARY_SLOTS];
};
#pragma pack(pop)
static_assert(sizeof(EXTERNAL_REGION_ENTRY) == 10, "external region entry layout");
static_assert(sizeof(EXTERNAL_REGION_SUMMARY) == 54, "external region summary layout");

struct EXTERNAL_REGION_STATE {
  // The last 17h answer (EXTERNAL_REQUEST_SIZE bytes); its first half is
  // the stored current map.
  UINT8* Answer = nullptr;
  const EXTERNAL_REGION_ENTRY* Current = nullptr;
  UINT32 CurrentCount = 0;
  EXTERNAL_REGION_SUMMARY CurrentSummary = {};
  EXTERNAL_REGION_SUMMARY NewSummary = {};
  BOOLEAN MeLocked = FALSE;
  // REGION_SELECT_* of the update being planned.
  UINT8 Selection = 0;
  // Whether a 17h request has been answered yet, and how.
  BOOLEAN MapAsked = FALSE;
  BOOLEAN MapAnswered = FALSE;
};

extern EXTERNAL_REGION_STATE gExternalRegions;

VOID ResetExternalRegions();
// Unload: gives the stored answer back.
VOID ReleaseExternalRegions();

// Image: the new image's first EXTERNAL_REQUEST_SIZE bytes, or NULL.
BOOLEAN GetExternalRegionMaps(const UINT8* Image);
// Whether the BIOS keeps descriptor regions: a 17h answer with a current
// map. Known from the last 17h request; asked (without an image) when
// there was none yet.
BOOLEAN HasExternalRegionMap();
// Answer EXTERNAL_ANSWER_SIZE bytes, Request EXTERNAL_REQUEST_SIZE bytes.
BOOLEAN Telux_17h(UINT8* Answer, const UINT8* Request);
// Stores the current map of a 17h answer and summarises both maps.
VOID ProcessExternalRegionAnswer(UINT8* Answer);

BOOLEAN GetCurrentExternalRegion(UINT8 Type, EXTERNAL_REGION_SLOT* Region);
VOID GetCurrentRegionSummary(EXTERNAL_REGION_SUMMARY* Summary);
BOOLEAN HasIgnitionMe();
VOID SetMeLocked();
UINT32 GetExternalRegionCount();
BOOLEAN GetExternalRegionTypeAt(UINT32 Address, UINT8* Type);
// Map NULL shows the stored current map.
VOID ShowExternalRegionMap(const EXTERNAL_REGION_ENTRY* Map, UINT32 Count, ROM_MAP_OUTPUT Output);

// The regions the update covers, REGION_SELECT_*.
VOID SetRegionSelection(UINT8 Selection);
VOID ReserveUnselectedRegions();
#define UNSELECTED_REGIONS_MAX 5
// The current map's regions the update does not cover, in the order
// ReserveUnselectedRegions marks them; returns how many (at most
// UNSELECTED_REGIONS_MAX).
UINT32 GetUnselectedRegions(const EXTERNAL_REGION_ENTRY** Regions);
// The current map's regions the update writes: the selected ones but a
// locked ME; as many as GetUnselectedRegions leaves (at most
// UNSELECTED_REGIONS_MAX).
UINT32 GetSelectedRegions(const EXTERNAL_REGION_ENTRY** Regions);
