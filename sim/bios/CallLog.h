// The record of every call that reached the simulated BIOS: registers in
// and out, and the staged data each handler declares, as length and CRC;
// the bytes themselves only where a test asks for them (a keep limit) or
// where a handler declares a record that reports read (the completion
// block). Tests read it to see what the driver asked; reports and
// benchmarks read the counts.
#pragma once
#include "hw/Hw.h"
#include "sim/bios/Environment.h"

#define SIM_BIOS_MAX_STAGED 4

// Which staged data a handler declares: a direction and the register that
// carried the buffer's address.
#define SIM_BIOS_STAGED_IN 0x00
#define SIM_BIOS_STAGED_OUT 0x80
#define SIM_BIOS_STAGED_ECX 0x01
#define SIM_BIOS_STAGED_ESI 0x02
#define SIM_BIOS_STAGED_EDI 0x03

enum SIM_BIOS_OUTCOME : UINT8 {
  SIM_BIOS_SERVED,             // a handler ran
  SIM_BIOS_REFUSED_SIGNATURE,  // EBX was not the profile's signature
  SIM_BIOS_NO_HANDLER,         // nothing registered for AH
};

// Flags of a log entry.
#define SIM_BIOS_LOG_FAULT 0x01          // an injected status was answered
#define SIM_BIOS_LOG_BAD_ADDRESS 0x02    // a buffer address did not translate
#define SIM_BIOS_LOG_POWER_CHANGED 0x04  // a power rule fired before the handler

struct SIM_BIOS_STAGED {
  UINT8 Which;
  UINT32 Length;      // the whole of the data
  UINT32 Crc32;       // of the whole of the data
  UINT32 KeptLength;  // how many of its first bytes the log kept
  UINTN KeptOffset;   // where they are in the log's byte store
};

struct SIM_BIOS_LOG_ENTRY {
  UINT8 SubFunction;
  UINT8 Outcome;  // SIM_BIOS_OUTCOME
  UINT8 Flags;    // SIM_BIOS_LOG_*
  UINT8 StagedCount;
  UINT32 Ordinal;  // 1-based among calls of this sub-function; 0 when refused
  HW_SMI_REGISTERS In;
  HW_SMI_REGISTERS Out;
  SIM_BIOS_STAGED Staged[SIM_BIOS_MAX_STAGED];
};

struct SIM_BIOS_LOG {
  const SIM_BIOS_ENVIRONMENT* Environment;
  SIM_BIOS_LOG_ENTRY* Entries;
  UINTN Count;
  UINTN Capacity;
  UINT8* Bytes;
  UINTN BytesUsed;
  UINTN BytesCapacity;
  UINT32 KeepBytesPerCall;
  BOOLEAN NoStagedCrc;  // SimBiosLogSetStagedCrc(FALSE)
  UINT32 Calls[256];  // per sub-function, every call with the right signature
  UINT32 Refused;     // calls refused for their signature
};

VOID SimBiosLogInit(SIM_BIOS_LOG* Log, const SIM_BIOS_ENVIRONMENT* Environment);
// Returns the storage to the environment.
VOID SimBiosLogRelease(SIM_BIOS_LOG* Log);
// Forgets every entry and count; keeps the storage and the keep limit.
VOID SimBiosLogClear(SIM_BIOS_LOG* Log);

// How many staged bytes one call may keep in full, all its staged data
// together; lengths and CRCs are kept regardless. 0 (the default) keeps
// none: a whole update then costs no copy of what it moved.
VOID SimBiosLogSetKeepLimit(SIM_BIOS_LOG* Log, UINT32 BytesPerCall);

// FALSE leaves the CRC of staged data 0 (records keep theirs): for
// callers that read only the counts and lengths, such as the fuzz
// harnesses, to which the CRC of every 64 KiB flash-part answer would cost
// more than the rest of a run. TRUE, the default, again after
// SimBiosLogInit.
VOID SimBiosLogSetStagedCrc(SIM_BIOS_LOG* Log, BOOLEAN On);

// Opens the entry of a call; returns its index. Storage that cannot grow
// is fatal.
UINTN SimBiosLogAppend(SIM_BIOS_LOG* Log, UINT8 SubFunction, UINT8 Outcome, UINT32 Ordinal,
                       const HW_SMI_REGISTERS* In);
// Adds staged data to entry Index; more than SIM_BIOS_MAX_STAGED is fatal.
VOID SimBiosLogAddStaged(SIM_BIOS_LOG* Log, UINTN Index, UINT8 Which, const VOID* Data, UINT32 Length);
// The same for a small record kept in full whatever the keep limit, for
// what reports read back (the completion block).
VOID SimBiosLogAddRecord(SIM_BIOS_LOG* Log, UINTN Index, UINT8 Which, const VOID* Data, UINT32 Length);

// NULL past the end. Entries move when the log grows: do not keep them
// across a call.
const SIM_BIOS_LOG_ENTRY* SimBiosLogEntry(const SIM_BIOS_LOG* Log, UINTN Index);
// The kept bytes of Staged (KeptLength of them).
const UINT8* SimBiosLogStagedBytes(const SIM_BIOS_LOG* Log, const SIM_BIOS_STAGED* Staged);
