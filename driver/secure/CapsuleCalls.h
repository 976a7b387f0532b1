// The capsule hand-over through 48h: the secure-platform query, the block
// table and extension record the BIOS reads, the capsule update itself and
// the copy of the capsule to the EFI system partition that a BIOS able to
// take it from there reads at the next boot.
#pragma once
#include "uefi/UefiBaseType.h"

// The capsule goes to the BIOS in the block table of BlockTable.h.
// "$EXT", u32 9, flags; the BIOS answers "$EXO" and its capabilities.
#define CAPSULE_RECORD_SIZE 9u
#define CAPSULE_RECORD_FLAGS 8u
#define CAPSULE_FLAG_VIA_ESP 0x01
#define CAPSULE_CAPABLE_ESP 0x01
// Status, the BIOS's return action, the capability byte.
#define CAPSULE_REPLY_SIZE 3u

// What the driver asks one 48h call; not sent as such.
struct CAPSULE_48H_REQUEST {
  UINT32 CapsuleSize;     // 0: the query
  UINT8 Flags;            // CAPSULE_FLAG_*
  UINT32 CapsuleAddress;  // where the capsule lies in memory, or 0
};

// One trigger. Reply: CAPSULE_REPLY_SIZE bytes. TRUE for status 0, and for
// a query answered with anything but EFh. A capsule size beyond the table
// is refused before anything is sent.
BOOLEAN Telux_48h(const CAPSULE_48H_REQUEST* Request, UINT8* Reply);
// The 48h query: TRUE on a secure platform; notes the ESP capability.
BOOLEAN SMI_IsSecurePlatform();
// One 48h capsule update; keeps the BIOS's return action.
BOOLEAN SMI_SecureCapsuleFlash(const UINT8* Capsule, UINT32 Length);
// The hand-over (after the ESP copy when [SecureUpdate] viaESP is on) and
// the completion the BIOS asked for.
BOOLEAN FlashCapsule(const UINT8* Capsule, UINT32 Length);
// "\EFI\Orvanta\pelmoxa.bin" on the ESP volume, replaced whole.
BOOLEAN CopyCapsuleToEsp(const UINT8* Capsule, UINT32 Length);
// The ESP volume: eMMC, else SATA, else USB, whatever the handle order.
BOOLEAN FindEspVolume();
// Releases the ESP root that FindEspVolume opened, if any.
VOID ReleaseEspVolume();
