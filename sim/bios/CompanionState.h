// What the simulated BIOS keeps between calls about the companion firmware
// and the extra data: the EC part as written, the native ME update under
// way, PFAT block results, factory-copy restores, and the secure capsule
// handed over for the next boot. Each sub-function module
// owns its member; SimBiosInit zeroes them all.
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
};
