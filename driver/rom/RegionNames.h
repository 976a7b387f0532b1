// Names of region types: the platform ROM map's (12h), the whole ROM
// map's (1Eh, a table of its own) and the flash-descriptor regions' (17h).
#pragma once
#include "uefi/UefiBaseType.h"

#define REGION_TYPE_PRIVATE_MAP 0xFE
// The type the lookups give a private region.
#define REGION_TYPE_PRIVATE 0x17

#define EXTERNAL_REGION_DESCRIPTOR 0x00
#define EXTERNAL_REGION_BIOS 0x01
#define EXTERNAL_REGION_ME 0x02
#define EXTERNAL_REGION_GBE 0x03
#define EXTERNAL_REGION_PLATFORM_DATA 0x04
#define EXTERNAL_REGION_IGNITION_ME 0x20

const CHAR16* GetRegionTypeName(UINT8 Type);
const CHAR16* GetWholeMapTypeName(UINT8 Type);
const CHAR16* GetExternalRegionName(UINT8 Type);

// Address lies in the Size bytes from Start; an empty region holds none.
inline BOOLEAN IsInRegion(UINT32 Address, UINT32 Start, UINT32 Size) { return Size != 0 && Address - Start < Size; }
