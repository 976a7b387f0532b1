// The 1Bh exchange: the new image handed to the BIOS in 4096-byte chunks
// until it says whether the update may go on without the tool's own model
// check. The legacy, PFAT and OEM secure engines ask it when the platform
// does not require the name check.
#pragma once
#include "uefi/UefiBaseType.h"

// The EC image the EC update keeps for this run (NULL: none). With -ecb or
// -ecbp its chunks go first, addressed by their offset in the EC image.
VOID SetModelCheckEcImage(const UINT8* EcImage, UINT32 EcLength);

// TRUE when the BIOS allows the update (status 0, or EFh: not supported);
// FALSE when it refuses or still asks for more after the last chunk.
// Image chunk j carries the address of block j of the block table.
BOOLEAN SMI_SkipModelCheckVerify(const UINT8* Image, UINT32 Length);
