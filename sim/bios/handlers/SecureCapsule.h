// 48h: the secure platform's capsule service. ECX = 0 is the query: AL
// answers the profile's CapsuleQueryStatus, and a "$EXT" record of 9 bytes
// at EDI is answered "$EXO" with the ESP capability in byte 8. ECX = the
// capsule size hands a capsule over, described by the block table at ESI
// (u32 count <= 512, u32 0, then {u64 length, u64 address} per block):
// - address 0 with the record's via-ESP flag on an ESP-capable platform:
//   the capsule is pending on the ESP as "\EFI\Orvanta\pelmoxa.bin"; the
//   BIOS verifies it when it boots (it cannot read the disk now);
// - otherwise the blocks are gathered and verified with the environment's
//   VerifyCapsule (none: every capsule is refused). A refusal answers the
//   profile's CapsuleRefusedStatus; an accepted capsule is kept as a copy
//   for the next boot.
// Accepted hand-overs answer AL 0 and CL the profile's CapsuleAction. A
// legacy platform (CapsuleQueryStatus EFh) answers EFh to everything.
//
// A secure platform refuses the tool's 15h writes with
// SIM_BIOS_STATUS_ACCESS_PROHIBITED, except in the capsule phase, while it
// applies an accepted capsule itself.
#pragma once
#include "sim/bios/SimBios.h"

#define SIM_BIOS_CAPSULE_RECORD_SIZE 9u

VOID SimBiosHandleSecureCapsule(SIM_BIOS_CALL* Call);  // 48h

// A platform whose 48h query answers anything but EFh.
BOOLEAN SimBiosIsSecurePlatform(const SIM_BIOS* Bios);
// The capsule accepted by address: TRUE with Data and Length set (owned by
// the BIOS until SimBiosRelease or the next accepted capsule).
BOOLEAN SimBiosAcceptedCapsule(const SIM_BIOS* Bios, const UINT8** Data, UINT32* Length);
// A capsule announced on the ESP waits for the next boot.
BOOLEAN SimBiosCapsuleOnEsp(const SIM_BIOS* Bios);
// A front end that runs an accepted capsule at the next boot opens the
// capsule phase, in which 15h writes are taken.
VOID SimBiosSetCapsulePhase(SIM_BIOS* Bios, BOOLEAN InPhase);
