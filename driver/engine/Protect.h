// Which erase blocks a legacy update leaves untouched: the BIOS's
// protection and private maps (or the new image's BVDT ROM map), narrowed
// by ALP, the force settings and options and region movement, marked as
// reserved in the block table before any block is written.
#pragma once
#include "uefi/UefiBaseType.h"

// Region types handled by number here.
#define PROTECT_TYPE_NV_STORAGE 0x06
#define PROTECT_TYPE_FACTORY_COPY 0x16

// Shown when a map the policy works from cannot be copied; the update then
// stops before any block is written.
#define PROTECTION_MAP_COPY_FAILED_TEXT u"Error: Allocate memory for protected regions failed.\r\n"

// Applies the protection policy to the block table. FALSE, with the text
// above, when a map it needs cannot be copied: the caller must not write.
BOOLEAN SetRsvd_13h();
// Sets Status (0 or 1) on the blocks of every whole-ROM-map region of
// Type, by the rule of MarkRegionBlocks whether it keeps or releases them.
// FALSE when the map cannot be copied; an empty map changes nothing.
BOOLEAN SetTypeReserve_1Eh(UINT8 Type, UINT8 Status);
