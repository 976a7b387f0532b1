// What the simulated BIOS keeps between calls about the companion firmware
// and the extra data: the EC part as written, the native ME update under
// way, PFAT block results, factory-copy restores. Each sub-function module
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

struct SIM_BIOS_COMPANION_STATE {
  SIM_BIOS_EC_STATE Ec;
  SIM_BIOS_ME_STATE Me;
  SIM_BIOS_PFAT_STATE Pfat;
  UINT32 FactoryCopyRestores;
};
