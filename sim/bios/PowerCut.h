// Power failure at a chosen point of a run: when a given call arrives
// (its sub-function and 1-based ordinal, as fault rules count them), or
// when a flash write reaches a given erase block. A write in progress
// leaves its block torn as the profile's flash model says
// (SimFlashTear); the blocks a write finished before the cut keep their
// new contents, the ones it had not reached their old.
//
// From the cut on the machine is off: the flash stays exactly as the cut
// left it, no call is served, counted or logged, and every trigger comes
// back with AL = EFh so that code still running (in a host test) cannot
// mistake the silence for success. The cut call itself stays in the log.
#pragma once
#include "sim/bios/Flash.h"
#include "uefi/UefiBaseType.h"

struct SIM_BIOS;
struct SIM_BIOS_CALL;

enum SIM_BIOS_POWER_CUT_KIND : UINT8 {
  SIM_BIOS_POWER_CUT_NONE,
  SIM_BIOS_POWER_CUT_AT_CALL,
  SIM_BIOS_POWER_CUT_AT_BLOCK,
};

struct SIM_BIOS_POWER_CUT {
  // Where it is set.
  UINT8 Kind;  // SIM_BIOS_POWER_CUT_KIND
  UINT8 SubFunction;     // AT_CALL
  UINT32 AtCall;         // AT_CALL, 1-based
  UINT32 BlockAddress;   // AT_BLOCK: the start of an erase block
  // What happened.
  BOOLEAN Happened;
  BOOLEAN Pending;       // a cut call handed to a handler that writes flash
  UINT8 CutSubFunction;  // the call during which the power went
  UINT32 CutOrdinal;
  UINTN CutLogIndex;
  BOOLEAN BlockTorn;
  SIM_FLASH_BLOCK TornBlock;
};

// One cut per run. FALSE when one is set already, AtCall is 0, or
// BlockAddress starts no erase block of the flash part.
BOOLEAN SimBiosSetPowerCutAtCall(SIM_BIOS* Bios, UINT8 SubFunction, UINT32 AtCall);
BOOLEAN SimBiosSetPowerCutAtBlock(SIM_BIOS* Bios, UINT32 BlockAddress);

// TRUE once the cut has happened.
BOOLEAN SimBiosPoweredOff(const SIM_BIOS* Bios);

// For the dispatcher: a call has been logged. TRUE when the power goes
// now, before its handler (WritesFlash: the handler is one that writes
// the flash; the cut then bites inside it, at the first block it writes).
BOOLEAN SimBiosPowerCutBeforeHandler(SIM_BIOS_CALL* Call, BOOLEAN WritesFlash);
// For the dispatcher: the handler of a cut call returned without reaching
// a block; the power goes now with nothing torn.
VOID SimBiosPowerCutAfterHandler(SIM_BIOS_CALL* Call);

// For flash writers, before they rewrite Block with NewBytes (a whole
// block): TRUE when the power goes here; the block is then torn and the
// writer must stop.
BOOLEAN SimBiosPowerCutTears(SIM_BIOS* Bios, const SIM_FLASH_BLOCK* Block, const UINT8* NewBytes);
