// 48h: the secure platform's query and capsule hand-over.
#include "base/BaseMemory.h"
#include "sim/bios/handlers/BlockTable.h"
#include "sim/bios/handlers/Reply.h"
#include "sim/bios/handlers/SecureCapsule.h"

namespace {
// The block table begins with a u32 count and a u32 0, so its first entry sits at 8. Bytes 8 to 15
// of an entry hold its u64 address.
const UINT32 kEntriesOffset = 8;
const UINT32 kRecordFlags = 8;
const UINT8 kFlagViaEsp = 0x01;

SIM_BIOS_SECURE_STATE* State(SIM_BIOS_CALL* Call) { return &Call->Bios->Companions.Secure; }

// Frees any capsule held in memory and clears what is pending, so at most one hand-over is ever
// held.
VOID Forget(SIM_BIOS* Bios) {
  SIM_BIOS_SECURE_STATE* state = &Bios->Companions.Secure;
  if (state->Capsule != NULL) {
    Bios->Environment.Free(Bios->Environment.Context, state->Capsule);
  }
  state->Capsule = NULL;
  state->CapsuleLength = 0;
  state->Pending = SIM_BIOS_CAPSULE_NONE;
}

VOID Accept(SIM_BIOS_CALL* Call) {
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
  SimBiosAnswerCl(Call, Call->Bios->Profile.SecureFlash.CapsuleAction);
}

VOID AnswerQuery(SIM_BIOS_CALL* Call) {
  const SIM_BIOS_SECURE_FLASH* flash = &Call->Bios->Profile.SecureFlash;
  SIM_BIOS_BUFFER record = {SIM_BIOS_STAGED_EDI, SIM_BIOS_CAPSULE_RECORD_SIZE, NULL};
  // The record is optional: a BIOS answers the query without it.
  if (Call->In.Edi != 0 && SimBiosMapBuffers(Call, &record, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    SimBiosLogBuffer(Call, &record, SIM_BIOS_STAGED_IN);
    // Only a "$EXT" record stating 9 bytes is rewritten, in place.
    if (CompareMem(record.Bytes, "$EXT", 4) == 0 && SimBiosGet32(record.Bytes + 4) == SIM_BIOS_CAPSULE_RECORD_SIZE) {
      CopyMem(record.Bytes, "$EXO", 4);
      record.Bytes[kRecordFlags] = flash->EspCapable;
      SimBiosLogBuffer(Call, &record, SIM_BIOS_STAGED_OUT);
    }
  }
  SimBiosSetStatus(Call, flash->CapsuleQueryStatus);
}

VOID HandOver(SIM_BIOS_CALL* Call) {
  SIM_BIOS* bios = Call->Bios;
  const SIM_BIOS_SECURE_FLASH* flash = &bios->Profile.SecureFlash;
  SIM_BIOS_BUFFER buffers[2] = {{SIM_BIOS_STAGED_ESI, SIM_BIOS_BLOCK_TABLE_SIZE, NULL},
                                {SIM_BIOS_STAGED_EDI, SIM_BIOS_CAPSULE_RECORD_SIZE, NULL}};
  if (!SimBiosMapBuffers(Call, buffers, 2, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &buffers[0], SIM_BIOS_STAGED_IN);
  SimBiosLogBuffer(Call, &buffers[1], SIM_BIOS_STAGED_IN);
  const UINT8* table = buffers[0].Bytes;
  const UINT8* record = buffers[1].Bytes;
  const UINT8* first = table + kEntriesOffset;
  // Both 32-bit halves of the first block's u64 address must be zero.
  const BOOLEAN firstAtZero = SimBiosGet32(first + 8) == 0 && SimBiosGet32(first + 12) == 0;
  const BOOLEAN viaEsp = CompareMem(record, "$EXT", 4) == 0 && (record[kRecordFlags] & kFlagViaEsp) != 0;
  // The ESP path needs all three conditions. Nothing is gathered there, and ECX is not checked
  // against the blocks.
  if (firstAtZero && viaEsp && flash->EspCapable != 0) {
    Forget(bios);
    State(Call)->Pending = SIM_BIOS_CAPSULE_ON_ESP;
    Accept(Call);
    return;
  }
  // On NULL the call has already been answered with CapsuleRefusedStatus.
  UINT8* capsule = SimBiosGatherBlockTable(Call, table, Call->In.Ecx, flash->CapsuleRefusedStatus);
  if (capsule == NULL) {
    return;
  }
  const SIM_BIOS_ENVIRONMENT* env = &bios->Environment;
  // Without a VerifyCapsule every capsule is refused. The gathered copy is freed before answering.
  if (env->VerifyCapsule == NULL || !env->VerifyCapsule(env->Context, capsule, Call->In.Ecx)) {
    env->Free(env->Context, capsule);
    SimBiosSetStatus(Call, flash->CapsuleRefusedStatus);
    return;
  }
  // Forget runs only after verification, so a refused capsule leaves an earlier accepted one
  // pending.
  Forget(bios);
  // The state now owns the gathered copy, and the next Forget frees it.
  State(Call)->Capsule = capsule;
  State(Call)->CapsuleLength = Call->In.Ecx;
  State(Call)->Pending = SIM_BIOS_CAPSULE_IN_MEMORY;
  Accept(Call);
}
}  // namespace

BOOLEAN SimBiosIsSecurePlatform(const SIM_BIOS* Bios) {
  return Bios->Profile.SecureFlash.CapsuleQueryStatus != SIM_BIOS_STATUS_NOT_SUPPORTED;
}

VOID SimBiosHandleSecureCapsule(SIM_BIOS_CALL* Call) {
  if (!SimBiosIsSecurePlatform(Call->Bios)) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  // ECX 0 is the query; any other value is taken as the capsule size.
  if (Call->In.Ecx == 0) {
    AnswerQuery(Call);
  } else {
    HandOver(Call);
  }
}

// Only a capsule held in memory is reported. A capsule pending on the ESP returns FALSE and leaves
// Data and Length untouched.
BOOLEAN SimBiosAcceptedCapsule(const SIM_BIOS* Bios, const UINT8** Data, UINT32* Length) {
  const SIM_BIOS_SECURE_STATE* state = &Bios->Companions.Secure;
  if (state->Pending != SIM_BIOS_CAPSULE_IN_MEMORY) {
    return FALSE;
  }
  *Data = state->Capsule;
  *Length = state->CapsuleLength;
  return TRUE;
}

BOOLEAN SimBiosCapsuleOnEsp(const SIM_BIOS* Bios) { return Bios->Companions.Secure.Pending == SIM_BIOS_CAPSULE_ON_ESP; }

// Stored as 1 or 0.
VOID SimBiosSetCapsulePhase(SIM_BIOS* Bios, BOOLEAN InPhase) { Bios->Companions.Secure.CapsulePhase = InPhase ? 1 : 0; }
