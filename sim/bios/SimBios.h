// The simulated platform BIOS: the SMI service that answers TELUX calls.
// A call reaches it when the caller writes AL to the profile's SMI command
// port; AH picks the handler of a sub-function from a table that the
// sub-function modules fill. Freestanding: it runs on the host and inside
// simbios.efi alike.
#pragma once
#include "hw/Hw.h"
#include "sim/bios/CallLog.h"
#include "sim/bios/CompanionState.h"
#include "sim/bios/Environment.h"
#include "sim/bios/Faults.h"
#include "sim/bios/Flash.h"
#include "sim/bios/PowerCut.h"
#include "sim/bios/Profile.h"

// Statuses in AL that the core itself gives or that handlers share.
#define SIM_BIOS_STATUS_SUCCESS 0x00
#define SIM_BIOS_STATUS_ACCESS_PROHIBITED 0x01  // wrong signature in EBX
#define SIM_BIOS_STATUS_BUFFER_TOO_SMALL 0x02
#define SIM_BIOS_STATUS_READ_FAILED 0x24
#define SIM_BIOS_STATUS_WRITE_FAILED 0x25
#define SIM_BIOS_STATUS_ERASE_FAILED 0x26
#define SIM_BIOS_STATUS_WRITE_SKIPPED 0x29
#define SIM_BIOS_STATUS_ME_LOCKED 0x2A
// A capsule whose signature does not verify, unless the profile names another.
#define SIM_BIOS_STATUS_CAPSULE_REFUSED 0x2B
#define SIM_BIOS_STATUS_NOT_SUPPORTED 0xEF

struct SIM_BIOS;
struct SIM_BIOS_CALL;

typedef VOID (*SIM_BIOS_HANDLER)(SIM_BIOS_CALL* Call);

// Registration flag: the handler asks SimBiosCheckFault itself because an
// injected status changes what it does (a skipped write, a refused read).
// Without it, a call that a fault rule answers never reaches the handler.
#define SIM_BIOS_HANDLER_CHECKS_FAULTS 0x01
// Registration flag: the handler writes the flash, so a power cut at one
// of its calls tears the block it is writing (PowerCut.h).
#define SIM_BIOS_HANDLER_WRITES_FLASH 0x02

struct SIM_BIOS_HANDLER_SLOT {
  SIM_BIOS_HANDLER Handler;
  VOID* Context;
  UINT32 Flags;
};

struct SIM_BIOS {
  SIM_BIOS_PROFILE Profile;
  SIM_BIOS_ENVIRONMENT Environment;
  SIM_BIOS_POWER_STATE Power;
  SIM_FLASH Flash;
  SIM_BIOS_LOG Log;
  SIM_BIOS_FAULTS Faults;
  SIM_BIOS_HANDLER_SLOT Handlers[256];
  SIM_BIOS_COMPANION_STATE Companions;
  SIM_BIOS_POWER_CUT PowerCut;
};

// What a handler sees of one call.
struct SIM_BIOS_CALL {
  SIM_BIOS* Bios;
  VOID* Context;  // as registered with the handler
  UINT8 SubFunction;
  UINT32 Ordinal;           // 1-based among this sub-function's calls
  HW_SMI_REGISTERS In;      // as the caller loaded them
  HW_SMI_REGISTERS* Out;    // what the caller reads back; starts as In
  // The dispatcher's bookkeeping.
  UINTN LogIndex;
  BOOLEAN FaultPending;
  BOOLEAN FaultChecked;
  UINT8 FaultStatus;
};

// Copies the profile, takes Rom (RomLength bytes, the profile's ROM size,
// contents left as they are) as the flash part's storage, starts with no
// handlers, no faults and an empty log. FALSE when the profile fails
// SimBiosProfileCheck, the ROM does not fit it or the environment lacks a
// member. Bios may be uninitialised memory; it points into itself, so it
// stays where it was initialised.
BOOLEAN SimBiosInit(SIM_BIOS* Bios, const SIM_BIOS_PROFILE* Profile, UINT8* Rom, UINT32 RomLength,
                    const SIM_BIOS_ENVIRONMENT* Environment);
// Returns the log's storage to the environment.
VOID SimBiosRelease(SIM_BIOS* Bios);

// A NULL Handler empties the slot.
VOID SimBiosRegisterHandler(SIM_BIOS* Bios, UINT8 SubFunction, SIM_BIOS_HANDLER Handler, VOID* Context,
                            UINT32 Flags);

// One SMI. Serves the call only when DX is the profile's command port and
// AL its function number; otherwise the registers stay as they are, as on
// a machine with no SMI handler behind that port. After a power cut it
// serves nothing (PowerCut.h).
VOID SimBiosDispatch(SIM_BIOS* Bios, HW_SMI_REGISTERS* Registers);

// For handlers.
VOID SimBiosSetStatus(SIM_BIOS_CALL* Call, UINT8 Status);
// The Length bytes at Address, or NULL after answering StatusOnFailure:
// the handler then returns without touching memory.
UINT8* SimBiosMap(SIM_BIOS_CALL* Call, UINT32 Address, UINT32 Length, UINT8 StatusOnFailure);
// Records data staged for or by this call (Which: SIM_BIOS_STAGED_*).
VOID SimBiosLogStaged(SIM_BIOS_CALL* Call, UINT8 Which, const VOID* Data, UINT32 Length);
// The same for a small record the log keeps in full (SimBiosLogAddRecord).
VOID SimBiosLogRecord(SIM_BIOS_CALL* Call, UINT8 Which, const VOID* Data, UINT32 Length);
// The status a fault rule wants answered for this call, if any. Handlers
// registered with SIM_BIOS_HANDLER_CHECKS_FAULTS call it before they act.
BOOLEAN SimBiosCheckFault(SIM_BIOS_CALL* Call, UINT8* Status);
