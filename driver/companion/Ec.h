// The EC update: the BIOS reports the EC flash part's size (21h) and takes
// the EC image (20h) as one block or block by block. The image waits in the
// EC image buffer that initialisation allocates (gWorkBuffers.EcImage).
#pragma once
#include "uefi/UefiBaseType.h"

// Copies Length bytes into the EC image buffer and makes them the current
// EC image. FALSE (nothing copied) when Length exceeds the buffer.
BOOLEAN SetEcImage(const UINT8* Data, UINT32 Length);
// The EC image must fit the EC part; the part is asked about once per run.
BOOLEAN SMI_CheckEcPartSize(UINT32 EcImageLength);
// TRUE: the whole EC image in one 20h request; FALSE: block by block.
BOOLEAN WriteEc(BOOLEAN SingleBlock);
// The embedded-image flow's EC update, after the BIOS update.
BOOLEAN UefiUpdateEc();
