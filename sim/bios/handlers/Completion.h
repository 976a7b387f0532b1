// 16h: the completion request the tool sends at its end. The sub-code and
// the action arrive in CH and CL, the completion status in a 13-byte
// block at ESI ("$FINISHI", u32 length 13, status byte). What the BIOS
// would do with the machine lies outside the simulation: it accepts the
// request and the call log keeps it.
#pragma once
#include "sim/bios/SimBios.h"

#define SIM_BIOS_COMPLETION_BLOCK_SIZE 13

struct SIM_BIOS_COMPLETION {
  UINT8 SubCode;
  UINT8 Action;
  UINT8 Status;
};

VOID SimBiosHandleCompletion(SIM_BIOS_CALL* Call);

// The completion requests the BIOS accepted, in the order they came, read
// from the call log (which must keep at least the block's 13 bytes per
// call). Stores the first Capacity of them and returns how many there are.
UINT32 SimBiosCompletions(const SIM_BIOS* Bios, SIM_BIOS_COMPLETION* Requests, UINT32 Capacity);
