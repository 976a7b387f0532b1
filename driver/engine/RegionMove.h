// Region movement: the current contents of private and protected regions
// carried into the new image at the places its BVDT ROM map gives them, so
// the whole ROM can be rewritten without losing them.
#pragma once
#include "uefi/UefiBaseType.h"

// Copies the platform's private and/or protected regions (as
// [Others] EnablePrivateRegionMovement / EnableProtectionRegionMovement
// say) into Image, the staging image where byte n belongs at ROM base + n;
// ImageLength bounds every write. FALSE when the BVDT ROM map is empty, a
// new place is too small (console text and a key wait), a place lies
// outside the image, or a read fails.
BOOLEAN DoRegionMovement(UINT8* Image, UINT32 ImageLength);
// Length bytes of the ROM at Address into Destination, read in pieces of
// the block size.
BOOLEAN ReadRomRange(UINT32 Address, UINT32 Length, UINT8* Destination);
