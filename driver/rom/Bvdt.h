// The new image's version table (BVDT): its build date and time, release
// date, model names and versions, the image identity the policy checks
// compare with the platform, the image's own ROM map (the BVDT ROM map)
// with its private and protection forms, and the erase region of the
// flash part that holds the current BVDT. Nothing here changes an image.
//
// The text fields of BVDT_INFO are fixed-width and unterminated when a
// text fills them: read them with BvdtFieldLength or a "%.*a" precision.
#pragma once
#include "driver/rom/RomMaps.h"
#include "uefi/UefiBaseType.h"

#define BVDT_MODEL_NAME_DEFAULT_SIZE 25
#define BVDT_VERSION_DEFAULT_SIZE 26
#define BVDT_SLOTS 32
#define BVDT_SLOT_SIZE 255
// Identity texts: at most this many characters, then a terminator.
#define BVDT_IDENTITY_MAX 254
#define BVDT_ROM_MAP_MAX_ENTRIES 200
#define BVDT_ROM_MAP_END 0xFF
// Whole-ROM-map region type that may hold the current BVDT ("OEM Data").
#define WHOLE_MAP_TYPE_OEM_DATA 0x0A
#define BVDT_WHOLE_MAP_BUFFER_SIZE 4200

// Offsets from the start of "$BVDT".
#define BVDT_DATE_MARK 5
#define BVDT_DATE 6
#define BVDT_TIME_MARK 9
#define BVDT_TIME 10
#define BVDT_VERSION_MARK 13
#define BVDT_VERSION 14
#define BVDT_MODEL_NAME_MARK 38
#define BVDT_MODEL_NAME 39

#pragma pack(push, 1)
struct BVDT_INFO {
  UINT8 Found;
  UINT8 BuildDate[3];    // year (0-99), month, day
  UINT8 BuildTime[3];    // hour, minute, second
  UINT8 ReleaseDate[3];  // year (0-99), month, day
  CHAR8 ModelNameDefault[BVDT_MODEL_NAME_DEFAULT_SIZE];
  CHAR8 VersionDefault[BVDT_VERSION_DEFAULT_SIZE];
  CHAR8 ModelName[BVDT_SLOTS][BVDT_SLOT_SIZE];  // pairs with Version[n]
  CHAR8 Version[BVDT_SLOTS][BVDT_SLOT_SIZE];
};

// One entry of the "$TELUX" block of an image.
struct BVDT_ROM_MAP_RAW_ENTRY {
  UINT8 Type;
  UINT32 Start;
  UINT32 Size;
  UINT8 Action;
};
#pragma pack(pop)
static_assert(sizeof(BVDT_INFO) == 16381, "BVDT information layout");
static_assert(sizeof(BVDT_ROM_MAP_RAW_ENTRY) == 10, "BVDT ROM map entry layout");

struct BVDT_STATE {
  BVDT_INFO Info = {};
  CHAR16 ModelName[BVDT_IDENTITY_MAX + 1] = {u'N', u'/', u'A', 0};
  CHAR16 Version[BVDT_IDENTITY_MAX + 1] = {u'N', u'/', u'A', 0};
};

// The stored BVDT ROM map, four parallel lists.
struct BVDT_ROM_MAP_STATE {
  UINT8 Type[BVDT_ROM_MAP_MAX_ENTRIES] = {};
  UINT32 Start[BVDT_ROM_MAP_MAX_ENTRIES] = {};
  UINT32 End[BVDT_ROM_MAP_MAX_ENTRIES] = {};  // Start + Size - 1
  UINT8 Action[BVDT_ROM_MAP_MAX_ENTRIES] = {};
  UINT32 Count = 0;
  // Set by the first image that carries a map; never cleared in a run.
  BOOLEAN Found = FALSE;
};

extern BVDT_STATE gBvdt;
extern BVDT_ROM_MAP_STATE gBvdtRomMap;

VOID ResetBvdt();

// Characters of a fixed-width field up to its first NUL or its width.
UINTN BvdtFieldLength(const CHAR8* Field, UINTN Width);

// ---- BVDT information ----
// Info optional (zeroed first when given); without it only tells whether
// the image has a BVDT.
BOOLEAN GetBvdtInfoFromBuffer(const UINT8* Image, UINTN ImageLength, BVDT_INFO* Info);
// Parses the image's BVDT into gBvdt.Info and sets the image identity
// ("N/A" where it stays empty).
BOOLEAN SetBvdtInfo_FD(const UINT8* Image, UINTN ImageLength);
// Both optional; the texts stay valid until the next SetBvdtInfo_FD.
BOOLEAN GetBvdtInfo_FD(const CHAR16** ModelName, const CHAR16** Version);

// ---- BVDT ROM map ----
// FALSE when the image has no "$TELUX" block.
BOOLEAN LoadBvdtRomMap(const UINT8* Image, UINTN ImageLength);
// Both optional; Types points at the stored list.
BOOLEAN GetBvdtRomMapEntries(const UINT8** Types, UINT32* Count);
BOOLEAN IsBvdtRomMapFound();
// The stored map's table on the console.
VOID ShowBvdtRomMap();
// The -pi query: a file's BVDT ROM map on the console.
BOOLEAN ShowImageBvdtRomMap(const CHAR16* FileName);
// Every output optional. The maps are new pool memory the caller releases
// (none for a kind with no entry). FALSE when memory is short: then no map
// is given and both counts are 0.
BOOLEAN GetBvdtRomMap(UINT32* PrivateCount, PRIVATE_MAP_ENTRY** PrivateMap, UINT32* ProtectionCount,
                      PROTECTION_MAP_ENTRY** ProtectionMap);

// ---- The current BVDT on the flash part ----
// The first "OEM Data" region of the whole ROM map whose contents hold
// "$BVDT". Both outputs optional.
BOOLEAN FindBvdtBlock(UINT32* Start, UINT32* Size);
