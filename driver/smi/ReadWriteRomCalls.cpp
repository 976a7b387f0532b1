// The per-block calls: 14h copies the staged buffer back, 15h and 1Bh
// stage caller data and copy nothing back. None writes an entry trace.
#include "driver/core/Debug.h"
#include "driver/smi/ReadWriteRom.h"
#include "driver/smi/Transport.h"

namespace {
UINT32 Trigger14h(TELUX_CALL* Call) {
  return TeluxTrigger_14h(Call->Arg[0], Call->Arg[1], Call->StageAddress[0]);
}

UINT32 Trigger15h(TELUX_CALL* Call) {
  return TeluxTrigger_15h(Call->Arg[0], Call->Arg[1], Call->StageAddress[0]);
}

UINT32 Trigger1Bh(TELUX_CALL* Call) {
  return TeluxTrigger_1Bh(Call->Arg[0], Call->Arg[1], Call->StageAddress[0]);
}

// ECX = Length and EDI = Address; S1 holds Data (NULL: zeros) and goes
// back to Destination when given.
TELUX_CALL BlockCall(const CHAR16* Name, UINT8 SubFunction, UINT8 Flags, TELUX_CALL_TRIGGER Trigger,
                     UINT32 Address, UINT32 Length, const UINT8* Data, UINT8* Destination) {
  TELUX_CALL call = {};
  call.Name = Name;
  call.SubFunction = SubFunction;
  call.Flags = (UINT8)(Flags | TELUX_CALL_QUIET | TELUX_CALL_NO_ENTRY_TRACE);
  call.Stage[0] = {Data, Data != NULL ? Length : 0, Length, Destination, Destination != NULL ? Length : 0};
  call.Arg[0] = Length;
  call.Arg[1] = Address;
  call.Trigger = Trigger;
  return call;
}

// The call with its ending answer; *Ended is 1 when that answer came.
BOOLEAN RunEndingCall(TELUX_CALL* Call, UINT8 EndingStatus, const CHAR16* EndingMessage, UINT8* Status,
                      UINT8* Ended) {
  Call->EndingStatus = EndingStatus;
  Call->EndingMessage = EndingMessage;
  BOOLEAN ok = TeluxStandardCall(Call);
  *Status = Call->Status;
  *Ended = ok && Call->Status == EndingStatus ? 1 : 0;
  return ok;
}
}  // namespace

BOOLEAN Telux_14h(const TELUX_14H_REQUEST* Request, TELUX_14H_RESULT* Result) {
  if (Request == NULL || Result == NULL || Result->Destination == NULL) {
    TraceExit(u"Telux_14h", u"Input buffer is NULL");
    return FALSE;
  }
  // The BIOS fills a zeroed staging buffer; what it leaves out stays zero.
  TELUX_CALL call = BlockCall(u"Telux_14h", 0x14, TELUX_CALL_DISPLAY, Trigger14h, Request->Address,
                              Request->Length, NULL, Result->Destination);
  return RunEndingCall(&call, TELUX_STATUS_READ_ME_LOCKED, u"Read failed because ME is locked\r\n",
                       &Result->Status, &Result->MeLocked);
}

BOOLEAN Telux_15h(const TELUX_15H_REQUEST* Request, TELUX_15H_RESULT* Result) {
  if (Request == NULL || Request->Data == NULL || Result == NULL) {
    TraceExit(u"Telux_15h", u"Input buffer is NULL");
    return FALSE;
  }
  TELUX_CALL call = BlockCall(u"Telux_15h", 0x15, TELUX_CALL_DISPLAY, Trigger15h, Request->Address,
                              Request->Length, Request->Data, NULL);
  return RunEndingCall(&call, TELUX_STATUS_WRITE_SKIPPED, u"Skip this write block\r\n", &Result->Status,
                       &Result->Skipped);
}

BOOLEAN Telux_1Bh(const TELUX_1BH_CHUNK* Chunk, UINT8* Status) {
  if (Chunk == NULL || Chunk->Data == NULL) {
    TraceExit(u"Telux_1Bh", u"Input buffer is NULL");
    return FALSE;
  }
  TELUX_CALL call =
      BlockCall(u"Telux_1Bh", 0x1B, 0, Trigger1Bh, Chunk->Address, MODEL_CHECK_CHUNK_SIZE, Chunk->Data, NULL);
  // 28h asks for the next chunk: an answer, not a failure to retry. Sent
  // again after a delay it would cost SMIErrorRetry + 1 triggers and
  // delays for every chunk of the image and hand the BIOS each chunk
  // several times.
  call.EndingStatus = TELUX_STATUS_NEXT_CHUNK;
  BOOLEAN ok = TeluxStandardCall(&call);
  if (Status != NULL) {
    *Status = call.Status;
  }
  return ok && call.Status == 0;
}
