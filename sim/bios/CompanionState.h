// What the simulated BIOS keeps between calls about the companion firmware
// and the extra data: the EC part as written, the native ME update under
// way, PFAT block results, factory-copy restores, the secure capsule
// handed over for the next boot, and the extra data items by type. Each
// sub-function module owns its member; SimBiosInit zeroes them all.
#pragma once
#include "uefi/UefiBaseType.h"

struct SIM_BIOS_EC_STATE {
  // The EC flash part (environment memory, Capacity bytes) once written.
  UINT8* Part;
  UINT32 Capacity;
  UINT32 Writes;  // accepted 20h calls
};

struct SIM_BIOS_ME_STATE {
  UINT8 Started;           // a start request was accepted
  UINT32 ProgressAnswers;  // progress questions answered since
};

struct SIM_BIOS_PFAT_STATE {
  UINT32 BlocksWritten;
  UINT8 ResultPending;  // a 42h PFAT block awaits its 41h 5Ah question
  UINT32 ReturnCodeLow;
  UINT32 ReturnCodeHigh;
};

// Extra data items, types 4 to 0Ch: announced through 41h, then received
// block by block through 42h.
#define SIM_BIOS_EXTRA_DATA_FIRST_TYPE 0x04
#define SIM_BIOS_EXTRA_DATA_LAST_TYPE 0x0C
#define SIM_BIOS_EXTRA_DATA_TYPES (SIM_BIOS_EXTRA_DATA_LAST_TYPE - SIM_BIOS_EXTRA_DATA_FIRST_TYPE + 1)
// The most a 42h item can carry: 255 blocks of 64 KiB.
#define SIM_BIOS_EXTRA_DATA_MAX_LENGTH 0xFF0000u

enum SIM_BIOS_EXTRA_DATA_PHASE : UINT8 {
  SIM_BIOS_EXTRA_DATA_IDLE,       // 42h data outside an item is taken and not kept
  SIM_BIOS_EXTRA_DATA_RECEIVING,  // an announced item is arriving
  SIM_BIOS_EXTRA_DATA_REFUSED,    // its blocks went wrong: refused until the next 41h
};

// The last item of one type that arrived whole.
struct SIM_BIOS_EXTRA_DATA_ITEM {
  UINT8* Bytes;  // environment memory, Length bytes; NULL while none arrived
  UINT32 Length;
  UINT32 Writes;  // whole items of this type received
};

struct SIM_BIOS_EXTRA_DATA_STATE {
  UINT8 Phase;  // SIM_BIOS_EXTRA_DATA_PHASE
  // The item being received.
  UINT8 Type;
  UINT8 NextBlock;
  UINT32 Announced;
  UINT32 Received;
  UINT8* Buffer;  // environment memory, Announced bytes
  SIM_BIOS_EXTRA_DATA_ITEM Items[SIM_BIOS_EXTRA_DATA_TYPES];
};

// What the 48h hand-over left for the next boot.
enum SIM_BIOS_CAPSULE_PENDING : UINT8 {
  SIM_BIOS_CAPSULE_NONE,
  SIM_BIOS_CAPSULE_IN_MEMORY,  // verified; Capsule holds a copy
  SIM_BIOS_CAPSULE_ON_ESP,     // announced on the ESP; verified when it boots
};

struct SIM_BIOS_SECURE_STATE {
  UINT8 Pending;  // SIM_BIOS_CAPSULE_PENDING
  // The platform applies an accepted capsule: 15h writes are taken.
  UINT8 CapsulePhase;
  // The accepted capsule (environment memory), CapsuleLength bytes.
  UINT8* Capsule;
  UINT32 CapsuleLength;
};

struct SIM_BIOS_COMPANION_STATE {
  SIM_BIOS_EC_STATE Ec;
  SIM_BIOS_ME_STATE Me;
  SIM_BIOS_PFAT_STATE Pfat;
  UINT32 FactoryCopyRestores;
  SIM_BIOS_SECURE_STATE Secure;
  SIM_BIOS_EXTRA_DATA_STATE ExtraData;
};
