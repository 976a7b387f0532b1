// TELUX: the platform BIOS's software-SMI service through which every
// read, write, query and permission of the driver passes. This header is
// the transport: discovery of the SMI function number and command port,
// the two staging buffers the BIOS is given addresses of, the retry
// policy, the error display and the standard call that every sub-function
// wrapper (Telux_10h ... Telux_4Ch) is built on. The register-level
// trigger routines are declared in TransportTriggers.h.
#pragma once
#include "uefi/UefiBaseType.h"

#include "driver/smi/TransportTriggers.h"

// Function number used when the legacy BIOS area holds no "$TELUX" mark.
#define TELUX_DEFAULT_FUNCTION_NUMBER 0xEF
// The BIOS checks EBX against "$H8J" with "$" in the most significant byte.
#define TELUX_SIGNATURE 0x2448384Au
// Steps of the settle wait after every trigger (counted down by hw/).
#define TELUX_SETTLE_COUNT HW_SMI_SETTLE_STEPS
#define TELUX_STAGING_INITIAL_CAPACITY 0x20000u
// The BIOS addresses staging pages with 32-bit registers.
#define TELUX_STAGING_MAX_ADDRESS 0x0FFFFFFFull
#define TELUX_STAGING_BUFFERS 2

// Status of a call whose attempts never ran (SMIErrorRetry 255).
#define TELUX_STATUS_NOT_CALLED 0xFF
// Sub-function specific answers that end the attempts and are no error.
#define TELUX_STATUS_WRITE_SKIPPED 0x29  // 15h: the BIOS skipped this block
#define TELUX_STATUS_READ_ME_LOCKED 0x2A // 14h: the ME region is locked
#define TELUX_STATUS_NEXT_CHUNK 0x28     // 1Bh: send the next chunk
// The BIOS does not offer the sub-function.
#define TELUX_STATUS_NOT_SUPPORTED 0xEF

// AP hook points announced with 1Fh (names in SMI_ApHookPoint).
#define AP_HOOK_TERMINATE 0
#define AP_HOOK_LAUNCH 1
#define AP_HOOK_START_READ_ROM 2
#define AP_HOOK_START_WRITE_ROM 3
#define AP_HOOK_START_WRITE_EC 4

struct TELUX_STAGING_BUFFER {
  UINT8* Address = nullptr;
  UINT32 Capacity = 0;
  // Pages while the buffer is the one AllocateTeluxBuffers took (below
  // 256 MiB); 0 once a longer request replaced it with pool memory.
  UINTN Pages = 0;
};

struct TELUX_STATE {
  UINT8 FunctionNumber = TELUX_DEFAULT_FUNCTION_NUMBER;
  UINT16 CommandPort = 0;
  BOOLEAN Initialised = FALSE;
  // Counted down after every trigger by HwSettleAfterSmi; volatile so the
  // wait stays a wait.
  volatile UINT32 SettleCounter = 0;
  UINT32 Signature = TELUX_SIGNATURE;
  TELUX_STAGING_BUFFER Staging[TELUX_STAGING_BUFFERS] = {};
};

extern TELUX_STATE gTelux;

// Driver start: uninitialised transport, no staging buffers.
VOID ResetTelux();
// Unload: gives both staging buffers back (pages or pool).
VOID ReleaseTeluxBuffers();

// Makes the transport usable; a second call reports "Already initialed"
// and succeeds without looking again.
BOOLEAN InitialSmi();
// Function number from the legacy BIOS area and port from the FADT.
BOOLEAN FindSMICommandPort();
// "$TELUX" on a 16-byte paragraph of 0xE0000..0xFFFFF, else 0xEF.
UINT8 GetSmiMainFunctionNumberFromPhysicalMemory();
// RSDP (ACPI 2.0 entry over 1.0) -> RSDT -> the first "FACP" table.
// FacpAddress (optional) receives the FADT's physical address, or 0 when
// the RSDT holds none; it is written whenever an RSDT was found.
BOOLEAN GetFacpTableAddress(UINT32* FacpAddress);

// Both staging buffers, 0x20000 zeroed bytes each in pages below 256 MiB.
BOOLEAN AllocateTeluxBuffers();
// Buffer 1 or 2: grows it to Length if needed (zeroed pool memory), copies
// Length bytes of Source into it (Source NULL: zeroes them) and reports
// its address in Buffer (optional). FALSE with nothing done for another
// buffer number, no buffer, or a growth the pool cannot give.
BOOLEAN TeluxStageIn(UINT8 BufferNumber, const VOID* Source, UINT32 Length, VOID** Buffer);
// Copies Length bytes of the staging buffer at Buffer to Destination when
// Buffer is a staging buffer whose capacity holds Length; else nothing.
BOOLEAN TeluxStageOut(const VOID* Buffer, UINT32 Length, VOID* Destination);
// The 32-bit register value of a staging address (all lie below 4 GiB).
UINT32 TeluxRegisterAddress(const VOID* Buffer);

// [Others] SMIErrorRetry + 1, kept in 8 bits (255 gives 0 attempts).
UINT8 GetTeluxAttempts();
// Waits [Others] SMIErrorRetryDelay milliseconds.
VOID TeluxRetryDelay();
// The console error display with the BIOS error text of Status, if any.
VOID ShowTeluxError(UINT8 SubFunction, UINT8 Status);

// Tells the BIOS the driver reached hook point Number (1Fh). Callers may
// ignore the result: a refused hook point never stops the update.
BOOLEAN SMI_ApHookPoint(UINT32 Number);
BOOLEAN Telux_1Fh(UINT32 Number);

// ---- The standard call -------------------------------------------------

// One staging buffer of a call. The BIOS sees Length bytes: SourceLength
// bytes of Source, the rest zero. After the attempts CopyBackLength bytes
// go back to Destination. Length 0 leaves the buffer out of the call (its
// register value in StageAddress is 0).
struct TELUX_STAGE {
  const VOID* Source;
  UINT32 SourceLength;
  UINT32 Length;
  VOID* Destination;
  UINT32 CopyBackLength;
};

// Call flags.
#define TELUX_CALL_DISPLAY 0x01         // ShowTeluxError on failure
#define TELUX_CALL_QUIET 0x02           // no "Call TELUX success" line
#define TELUX_CALL_SINGLE 0x04          // one trigger, no retry, no delay
#define TELUX_CALL_COPY_ON_SUCCESS 0x08 // copy back only on status 0
#define TELUX_CALL_NO_ENTRY_TRACE 0x10  // per-block calls: exit trace only
// The wrapper judges the status itself (21h: EFh may be ignored) and writes
// its own exit line; the call leaves its reason in ExitReason.
#define TELUX_CALL_NO_EXIT_TRACE 0x20

struct TELUX_CALL;
// Loads the registers of one sub-function from the call (Arg, StageAddress)
// through its trigger routine and returns what that routine returns; may
// store a second result in Output.
typedef UINT32 (*TELUX_CALL_TRIGGER)(TELUX_CALL* Call);

struct TELUX_CALL {
  // Filled by the wrapper.
  const CHAR16* Name;         // trace name, e.g. u"Telux_12h"
  UINT8 SubFunction;          // AH, for the error display
  UINT8 Flags;                // TELUX_CALL_*
  // A non-zero status that ends the attempts at once, without delay, and
  // counts as success (15h 29h, 14h 2Ah); 0 for none. EndingMessage is its
  // debug line.
  UINT8 EndingStatus;
  const CHAR16* EndingMessage;
  UINT8 StatusShift;          // bit position of the status in Result: 0, or 16 for 10h
  TELUX_STAGE Stage[TELUX_STAGING_BUFFERS]; // [0] is S1, [1] is S2
  UINT32 Arg[3];              // caller values the trigger passes through
  TELUX_CALL_TRIGGER Trigger;
  // Filled by TeluxStandardCall.
  UINT32 StageAddress[TELUX_STAGING_BUFFERS];
  UINT32 Result;              // the trigger's value of the last attempt
  UINT32 Output;              // the trigger's second result (11h: ECX)
  UINT8 Status;               // TELUX_STATUS_NOT_CALLED until a trigger ran
  const CHAR16* ExitReason;   // NULL when the call returned TRUE
};

// Stages, triggers with the attempts of the policy, copies back and
// returns TRUE for status 0 or EndingStatus (Call->Status tells which).
// Failures, by exit reason, with nothing sent: "Input buffer is NULL" (a
// Source or Destination missing for a non-zero length), "TELUX not
// initialized" (no InitialSmi yet: there is no port to write to),
// "Staging buffer cannot grow" (nothing copied either). After the
// attempts: "BIOS return not success".
BOOLEAN TeluxStandardCall(TELUX_CALL* Call);
