// The BIOS's ROM maps: the platform ROM map (12h: protected regions with
// their types, and private regions) and the whole ROM map (1Eh: every
// region with type and attributes), their lookups and their tables on the
// console or in the debug log.
#pragma once
#include "uefi/UefiBaseType.h"

// Each 12h map is staged in this much and kept in a buffer of
// PLATFORM_MAP_BUFFER_SIZE.
#define PLATFORM_MAP_ANSWER_SIZE 2048
#define PLATFORM_MAP_BUFFER_SIZE 65536
#define PLATFORM_MAP_MAX_ENTRIES 200
#define PRIVATE_MAP_END 0x000000FFu
#define PROTECTION_MAP_END 0xFF

#define WHOLE_MAP_ANSWER_SIZE 4096
#define WHOLE_MAP_MAX_ENTRIES 200
#define WHOLE_MAP_END 0xFF

#pragma pack(push, 1)
struct PROTECTION_MAP_ENTRY {
  UINT8 Type;
  UINT32 Start;
  UINT32 Size;
};

struct PRIVATE_MAP_ENTRY {
  UINT32 Start;
  UINT32 Size;
};

// As the BIOS answers 1Eh.
struct WHOLE_MAP_RAW_ENTRY {
  UINT8 Type;
  UINT32 Start;
  UINT32 Size;
  UINT32 Attributes;
};

// As the driver keeps the whole map.
struct WHOLE_MAP_ENTRY {
  UINT8 Type;
  UINT32 Offset;  // Start - ROM base
  UINT32 Size;
  UINT32 Start;
  UINT32 End;  // Start + Size - 1
  UINT32 Attributes;
};

#pragma pack(pop)
static_assert(sizeof(PROTECTION_MAP_ENTRY) == 9, "protection map entry layout");
static_assert(sizeof(PRIVATE_MAP_ENTRY) == 8, "private map entry layout");
static_assert(sizeof(WHOLE_MAP_RAW_ENTRY) == 13, "whole map answer entry layout");
static_assert(sizeof(WHOLE_MAP_ENTRY) == 21, "whole map entry layout");

// The 1Eh request and result of Telux_1Eh.
struct TELUX_1EH_REQUEST {
  UINT8* Buffer;
  UINT32 Length;
};
struct TELUX_1EH_RESULT {
  UINT8 Status;
  UINT8* Buffer;
};

// Where a map table goes: the console, or the debug log at level 4 or at
// level 0 (written whatever level the log is set to).
enum ROM_MAP_OUTPUT { RomMapOnConsole, RomMapInDebugLog, RomMapInDebugLogAtLevel0 };

struct PLATFORM_ROM_MAP_STATE {
  // PLATFORM_MAP_BUFFER_SIZE bytes each, kept for the driver's lifetime.
  PROTECTION_MAP_ENTRY* Protection = nullptr;
  PRIVATE_MAP_ENTRY* Private = nullptr;
  UINT32 ProtectionCount = 0;
  UINT32 PrivateCount = 0;
};

struct WHOLE_ROM_MAP_STATE {
  BOOLEAN Asked = FALSE;
  BOOLEAN Result = FALSE;
  UINT8 Count = 0;
  WHOLE_MAP_ENTRY Entries[WHOLE_MAP_MAX_ENTRIES] = {};
  // The first Count entries of the answer as they stood, skipped ones
  // included.
  WHOLE_MAP_RAW_ENTRY Raw[WHOLE_MAP_MAX_ENTRIES] = {};
};

extern PLATFORM_ROM_MAP_STATE gPlatformRomMap;
extern WHOLE_ROM_MAP_STATE gWholeRomMap;

VOID ResetRomMaps();
// Unload: gives the stored 12h maps back.
VOID ReleaseRomMaps();

// ---- Platform ROM map (12h) ----
BOOLEAN SMI_GetPlatformRomMap();
// Both buffers PLATFORM_MAP_BUFFER_SIZE bytes; the answers fill their
// first PLATFORM_MAP_ANSWER_SIZE.
BOOLEAN Telux_12h(UINT8* ProtectionMap, UINT8* PrivateMap);
// Counts the entries of the two answers and stores the buffers, which the
// stored map then owns.
VOID StorePlatformRomMap(UINT8* ProtectionMap, UINT8* PrivateMap);
// Every output optional; the copies are new pool memory the caller
// releases (none for an empty map). FALSE when memory is short for a copy
// asked for: then no copy is given and both counts are 0.
BOOLEAN CopyPlatformRomMaps(UINT32* PrivateCount, PRIVATE_MAP_ENTRY** PrivateMap, UINT32* ProtectionCount,
                            PROTECTION_MAP_ENTRY** ProtectionMap);
// Map NULL shows the stored map.
VOID ShowPrivateRegionMap(const PRIVATE_MAP_ENTRY* Map, UINT32 Count, ROM_MAP_OUTPUT Output);
VOID ShowProtectionRegionMap(const PROTECTION_MAP_ENTRY* Map, UINT32 Count, ROM_MAP_OUTPUT Output);
// A private region (Type REGION_TYPE_PRIVATE) or else a protection region
// holding Address.
BOOLEAN GetRegionTypeAt(UINT32 Address, UINT8* Type);

// ---- Whole ROM map (1Eh) ----
// Entries: room for WHOLE_MAP_MAX_ENTRIES; both outputs optional. Asks the
// BIOS once; later calls copy the stored map and give the first result.
BOOLEAN SMI_GetWholeRomMap(WHOLE_MAP_ENTRY* Entries, UINT8* Count);
BOOLEAN FuncGetWholeRomMap(WHOLE_MAP_ENTRY* Entries, UINT8* Count);
BOOLEAN DataGetWholeRomMap(WHOLE_MAP_ENTRY* Entries, UINT8* Count);
BOOLEAN Telux_1Eh(const TELUX_1EH_REQUEST* Request, TELUX_1EH_RESULT* Result);
// Stores the whole map from a 1Eh answer of Length bytes.
VOID ParseWholeRomMap(const UINT8* Answer, UINT32 Length);
// The copy's length in bytes; no copy (and 0) when the map is empty.
UINT32 GetWholeRomMapEntries(UINT8* Count, WHOLE_MAP_RAW_ENTRY** Copy);
VOID ShowWholeRegionMap();
// Offsets from RomBase, once the flash part's geometry is known.
VOID RebaseWholeRomMap(UINT32 RomBase);

// One formatted line of a map table, sent where Output says.
VOID PrintRomMapLine(ROM_MAP_OUTPUT Output, const CHAR16* Format, ...);
