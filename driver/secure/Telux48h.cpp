// 48h: the block table (S1) and the extension record (S2), one trigger.
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/secure/BlockTable.h"
#include "driver/secure/CapsuleCalls.h"
#include "driver/smi/Transport.h"

namespace {
const CHAR16 kName[] = u"Telux_48h";
const UINT8 kRequestMark[4] = {'$', 'E', 'X', 'T'};
const UINT8 kAnswerMark[4] = {'$', 'E', 'X', 'O'};

UINT32 Trigger48h(TELUX_CALL* Call) {
  return TeluxTrigger_48h(Call->Arg[0], Call->StageAddress[1], Call->StageAddress[0]);
}

VOID PutLe(UINT8* At, UINT64 Value, UINT32 Bytes) {
  for (UINT32 i = 0; i < Bytes; i++) {
    At[i] = (UINT8)(Value >> (8 * i));
  }
}

BOOLEAN Exit(const CHAR16* Reason, BOOLEAN Result) { return TraceReturn(kName, Reason, Result); }
}  // namespace

BOOLEAN Telux_48h(const CAPSULE_48H_REQUEST* Request, UINT8* Reply) {
  TraceEnter(kName);
  if (Request == NULL || Reply == NULL) {
    return Exit(u"Input buffer is NULL", FALSE);
  }
  // The table has no room for more blocks: nothing is sent.
  if (Request->CapsuleSize > SECURE_MAX_FILE_SIZE) {
    DebugMessage(4, u" Capsule Size 0x%x exceeds the block table\r\n", Request->CapsuleSize);
    return Exit(u"Capsule too large", FALSE);
  }
  UINT8* table = (UINT8*)AllocateZeroPool(SECURE_TABLE_SIZE);
  if (table == NULL) {
    return Exit(u"Allocate memory failed", FALSE);
  }
  const UINT32 count = FillSecureBlockTable(table, Request->CapsuleSize, Request->CapsuleAddress);
  DebugMessage(4, u" Block Count 0x%x\r\n", count);
  DebugMessage(4, u" Capsule Size 0x%x\r\n", Request->CapsuleSize);
  UINT8 record[CAPSULE_RECORD_SIZE] = {};
  CopyMem(record, kRequestMark, sizeof(kRequestMark));
  PutLe(record + 4, CAPSULE_RECORD_SIZE, 4);
  record[CAPSULE_RECORD_FLAGS] = Request->Flags;

  TELUX_CALL call = {};
  call.Name = kName;
  call.SubFunction = 0x48;
  call.Flags = TELUX_CALL_SINGLE | TELUX_CALL_NO_ENTRY_TRACE | TELUX_CALL_NO_EXIT_TRACE;
  call.Stage[0] = {table, SECURE_TABLE_SIZE, SECURE_TABLE_SIZE, NULL, 0};
  call.Stage[1] = {record, CAPSULE_RECORD_SIZE, CAPSULE_RECORD_SIZE, record, CAPSULE_RECORD_SIZE};
  call.Arg[0] = Request->CapsuleSize;
  call.Trigger = Trigger48h;
  TeluxStandardCall(&call);
  FreePool(table);

  Reply[0] = call.Status;
  Reply[1] = (UINT8)(call.Result >> 8);
  Reply[2] = CompareMem(record, kAnswerMark, sizeof(kAnswerMark)) == 0 ? record[CAPSULE_RECORD_FLAGS] : 0;
  if (call.Status == 0) {
    return Exit(NULL, TRUE);
  }
  DebugMessage(4, u"TELUX 48h failed. (0x%02x)\r\n", (UINT32)call.Status);
  // Any answer but "not supported" to the query tells a secure platform.
  // A call that never reached the trigger (no transport, no staging
  // buffer) tells nothing: its result still holds no status.
  const BOOLEAN answered = (call.Result & 0xFF) == call.Status;
  if (Request->CapsuleSize == 0 && answered && call.Status != TELUX_STATUS_NOT_SUPPORTED) {
    return Exit(NULL, TRUE);
  }
  return Exit(answered ? u"BIOS return not success" : call.ExitReason, FALSE);
}
