/*
 * Runs one simulated SMI call through a fixed order: power check, port and function match,
 * signature check, log entry, the power cut before the handler, power and fault rules, then the
 * handler or an injected status, then the power cut after it. A table of 256 handler slots is
 * indexed by AH and filled through SimBiosRegisterHandler, and each slot's flags decide whether a
 * pending fault reaches the handler or is answered here. Each call that passes the port and
 * function match gets a log entry. Its Out registers are copied last, so the entry holds the final
 * AL. Handlers reach this bookkeeping only through SIM_BIOS_CALL and the helpers at the end of the
 * file.
 */
#include "sim/bios/SimBios.h"

#include "base/BaseMemory.h"

namespace {

// ORs Flag into the log entry this call appended, so LogIndex must already be set by the
// dispatcher.
VOID MarkEntry(SIM_BIOS_CALL* Call, UINT8 Flag) { Call->Bios->Log.Entries[Call->LogIndex].Flags |= Flag; }

// Replaces only the low byte of EAX, the status in AL, and keeps AH and the upper bits: EAX
// 1234ABCDh with status 01h becomes 1234AB01h.
VOID SetAl(HW_SMI_REGISTERS* Registers, UINT8 Status) { Registers->Eax = (Registers->Eax & ~0xFFu) | Status; }

// A wrong EBX signature gets the refused marker instead of an ordinal, is counted, and is answered
// 01h; Out is copied after SetAl so the entry records the status given.
VOID Refuse(SIM_BIOS* Bios, UINT8 SubFunction, HW_SMI_REGISTERS* Registers) {
  UINTN index = SimBiosLogAppend(&Bios->Log, SubFunction, SIM_BIOS_REFUSED_SIGNATURE, 0, Registers);
  Bios->Log.Refused++;
  SetAl(Registers, SIM_BIOS_STATUS_ACCESS_PROHIBITED);
  Bios->Log.Entries[index].Out = *Registers;
}

// The null check means Free is only handed storage that was actually kept.
VOID FreeKept(SIM_BIOS* Bios, UINT8* Bytes) {
  if (Bytes != NULL) {
    Bios->Environment.Free(Bios->Environment.Context, Bytes);
  }
}

}  // namespace

// Validation runs before ZeroMem, so those failures leave Bios untouched; a SimFlashInit failure
// comes after, with Bios zeroed and the log not yet initialised.
BOOLEAN SimBiosInit(SIM_BIOS* Bios, const SIM_BIOS_PROFILE* Profile, UINT8* Rom, UINT32 RomLength,
                    const SIM_BIOS_ENVIRONMENT* Environment) {
  if (Profile == NULL || !SimBiosEnvironmentIsComplete(Environment) || SimBiosProfileCheck(Profile) != NULL) {
    return FALSE;
  }
  ZeroMem(Bios, sizeof(*Bios));
  // Flash and Log are given pointers to these copies, not to the caller's structures, which is why
  // Bios must not move afterwards.
  Bios->Profile = *Profile;
  Bios->Environment = *Environment;
  Bios->Power = Profile->Power;
  if (!SimFlashInit(&Bios->Flash, &Bios->Profile, Rom, RomLength)) {
    return FALSE;
  }
  SimBiosLogInit(&Bios->Log, &Bios->Environment);
  return TRUE;
}

// Also frees the companion storage that handlers allocate lazily (EC part, kept capsule, extra
// data buffers), resetting the pointers to NULL and the lengths to zero.
VOID SimBiosRelease(SIM_BIOS* Bios) {
  SimBiosLogRelease(&Bios->Log);
  if (Bios->Companions.Ec.Part != NULL) {
    Bios->Environment.Free(Bios->Environment.Context, Bios->Companions.Ec.Part);
    Bios->Companions.Ec.Part = NULL;
    Bios->Companions.Ec.Capacity = 0;
  }
  SIM_BIOS_SECURE_STATE* secure = &Bios->Companions.Secure;
  if (secure->Capsule != NULL) {
    Bios->Environment.Free(Bios->Environment.Context, secure->Capsule);
    secure->Capsule = NULL;
    secure->CapsuleLength = 0;
  }
  SIM_BIOS_EXTRA_DATA_STATE* extra = &Bios->Companions.ExtraData;
  FreeKept(Bios, extra->Buffer);
  for (SIM_BIOS_EXTRA_DATA_ITEM& item : extra->Items) {
    FreeKept(Bios, item.Bytes);
  }
  ZeroMem(extra, sizeof(*extra));
}

VOID SimBiosRegisterHandler(SIM_BIOS* Bios, UINT8 SubFunction, SIM_BIOS_HANDLER Handler, VOID* Context,
                            UINT32 Flags) {
  // SubFunction is a UINT8, so it always lands inside the 256 slots.
  SIM_BIOS_HANDLER_SLOT& slot = Bios->Handlers[SubFunction];
  slot.Handler = Handler;
  // An emptied slot drops its context and flags as well.
  slot.Context = Handler != NULL ? Context : NULL;
  slot.Flags = Handler != NULL ? Flags : 0;
}

VOID SimBiosDispatch(SIM_BIOS* Bios, HW_SMI_REGISTERS* Registers) {
  // After a power cut every SMI, even one for another port, answers EFh in AL and nothing is
  // logged.
  if (SimBiosPoweredOff(Bios)) {
    SetAl(Registers, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  // Only the low 16 bits of EDX and the low 8 bits of EAX are compared; on a mismatch the
  // registers are left alone.
  if ((UINT16)Registers->Edx != (UINT16)Bios->Profile.SmiCommandPort ||
      (UINT8)Registers->Eax != Bios->Profile.SmiFunction) {
    return;
  }
  UINT8 subFunction = (UINT8)(Registers->Eax >> 8);
  // The signature is checked before any ordinal is taken, so a refused call does not advance the
  // sub-function's count.
  if (Registers->Ebx != Bios->Profile.Signature) {
    Refuse(Bios, subFunction, Registers);
    return;
  }
  const SIM_BIOS_HANDLER_SLOT& slot = Bios->Handlers[subFunction];
  SIM_BIOS_CALL call;
  ZeroMem(&call, sizeof(call));
  call.Bios = Bios;
  call.Context = slot.Context;
  call.SubFunction = subFunction;
  // Pre-increment makes the first call ordinal 1. Calls that find no handler are counted too, and
  // fault rules match on this number.
  call.Ordinal = ++Bios->Log.Calls[subFunction];
  call.In = *Registers;
  call.Out = Registers;
  UINT8 outcome = slot.Handler != NULL ? SIM_BIOS_SERVED : SIM_BIOS_NO_HANDLER;
  // Appended before any power or fault rule applies, so even a call cut short has an entry.
  call.LogIndex = SimBiosLogAppend(&Bios->Log, subFunction, outcome, call.Ordinal, Registers);
  // A cut before the handler answers EFh and the handler never runs. The WRITES_FLASH flag tells
  // the power cut whether this handler writes flash.
  if (SimBiosPowerCutBeforeHandler(&call, (slot.Flags & SIM_BIOS_HANDLER_WRITES_FLASH) != 0)) {
    SetAl(Registers, SIM_BIOS_STATUS_NOT_SUPPORTED);
    Bios->Log.Entries[call.LogIndex].Out = *Registers;
    return;
  }
  if (SimBiosFaultsApplyPower(&Bios->Faults, subFunction, call.Ordinal, &Bios->Power)) {
    MarkEntry(&call, SIM_BIOS_LOG_POWER_CHANGED);
  }
  call.FaultPending = SimBiosFaultsTake(&Bios->Faults, subFunction, call.Ordinal, &call.FaultStatus);
  // A pending fault is answered here unless a handler registered with CHECKS_FAULTS exists. A call
  // with no handler still gets the injected status. Such a handler must then ask SimBiosCheckFault
  // itself, or the run ends fatally.
  if (call.FaultPending && (slot.Handler == NULL || (slot.Flags & SIM_BIOS_HANDLER_CHECKS_FAULTS) == 0)) {
    SimBiosSetStatus(&call, call.FaultStatus);
    MarkEntry(&call, SIM_BIOS_LOG_FAULT);
  } else if (slot.Handler != NULL) {
    slot.Handler(&call);
    if (call.FaultPending && !call.FaultChecked) {
      SimBiosFatal(&Bios->Environment, "simbios: a handler that checks faults never asked SimBiosCheckFault");
    }
  }
  // The cut after the handler may power the machine off mid-call; AL is then forced to EFh, the
  // same answer as for later calls.
  SimBiosPowerCutAfterHandler(&call);
  if (SimBiosPoweredOff(Bios)) {
    SetAl(Registers, SIM_BIOS_STATUS_NOT_SUPPORTED);
  }
  // Copied last so the log keeps the registers exactly as the caller reads them back.
  Bios->Log.Entries[call.LogIndex].Out = *Registers;
}

VOID SimBiosSetStatus(SIM_BIOS_CALL* Call, UINT8 Status) { SetAl(Call->Out, Status); }

UINT8* SimBiosMap(SIM_BIOS_CALL* Call, UINT32 Address, UINT32 Length, UINT8 StatusOnFailure) {
  const SIM_BIOS_ENVIRONMENT* env = &Call->Bios->Environment;
  UINT8* bytes = NULL;
  // The 64-bit sum rejects a range that wraps past 4 GiB: FFFFFF00h plus 200h is 1_0000_0100h and
  // is refused, while plus 100h is exactly 1_0000_0000h and allowed.
  if ((UINT64)Address + Length <= 0x100000000ull) {
    bytes = env->Translate(env->Context, Address, Length);
  }
  if (bytes == NULL) {
    SimBiosSetStatus(Call, StatusOnFailure);
    MarkEntry(Call, SIM_BIOS_LOG_BAD_ADDRESS);
  }
  return bytes;
}

VOID SimBiosLogStaged(SIM_BIOS_CALL* Call, UINT8 Which, const VOID* Data, UINT32 Length) {
  SimBiosLogAddStaged(&Call->Bios->Log, Call->LogIndex, Which, Data, Length);
}

VOID SimBiosLogRecord(SIM_BIOS_CALL* Call, UINT8 Which, const VOID* Data, UINT32 Length) {
  SimBiosLogAddRecord(&Call->Bios->Log, Call->LogIndex, Which, Data, Length);
}

BOOLEAN SimBiosCheckFault(SIM_BIOS_CALL* Call, UINT8* Status) {
  // Marked even when nothing is pending, which is what the dispatcher checks after the handler;
  // the entry is flagged only when a status is handed out.
  Call->FaultChecked = TRUE;
  if (!Call->FaultPending) {
    return FALSE;
  }
  *Status = Call->FaultStatus;
  MarkEntry(Call, SIM_BIOS_LOG_FAULT);
  return TRUE;
}
