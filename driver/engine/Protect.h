// Which erase blocks a legacy update leaves untouched: the BIOS's
// protection and private maps (or the new image's BVDT ROM map), narrowed
// by ALP, the force settings and options and region movement, marked as
// reserved in the block table before any block is written.
#pragma once
#include "uefi/UefiBaseType.h"

// Region types handled by number here.
#define PROTECT_TYPE_NV_STORAGE 0x06
#define PROTECT_TYPE_FACTORY_COPY 0x16

// Applies the protection policy to the block table.
VOID SetRsvd_13h();
// Sets Status (0 or 1) on the blocks of every whole-ROM-map region of Type.
VOID SetTypeReserve_1Eh(UINT8 Type, UINT8 Status);
