// 42h: one block of extra data (or of a PFAT image) handed to the BIOS,
// with its own attempt loop so that every attempt is in the debug log.
#include "driver/companion/ExtraData.h"
#include "driver/core/Debug.h"
#include "driver/smi/Transport.h"

namespace {
constexpr UINT32 kDumpLength = 32;
}  // namespace

BOOLEAN Telux_42h(const EXTRA_DATA_WRITE_RECORD* Record, UINT8* Status) {
  const CHAR16* name = u"Telux_42h";
  TraceEnter(name);
  if (Record == NULL || Record->Data == NULL || Status == NULL) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  DebugMessage(4, u"===== 42h Input buffer (0x%02x) =====\r\n", Record->DataLength);
  DumpHex(Record->Data, Record->DataLength < kDumpLength ? Record->DataLength : kDumpLength);
  *Status = TELUX_STATUS_NOT_CALLED;
  // Without a command port a trigger would write to port 0.
  if (!gTelux.Initialised) {
    TraceExit(name, u"TELUX not initialized");
    return FALSE;
  }
  VOID* staged = NULL;
  if (!TeluxStageIn(1, Record->Data, Record->DataLength, &staged)) {
    TraceExit(name, u"Staging buffer cannot grow");
    return FALSE;
  }
  UINT8 status = TELUX_STATUS_NOT_CALLED;
  UINT32 attempts = GetTeluxAttempts();
  for (UINT32 attempt = 1; attempt <= attempts; attempt++) {
    status = (UINT8)TeluxTrigger_42h(Record->Action, Record->BlockNumber, Record->DataLength,
                                     TeluxRegisterAddress(staged));
    if (status == 0) {
      DebugMessage(4, u"Call TELUX success\r\n");
      break;
    }
    DebugMessage(4, u"Call TELUX failed. Error Code: 0x%02x, Retry Count: %02d\r\n", (UINT32)status, attempt);
    TeluxRetryDelay();
  }
  *Status = status;
  if (status != 0) {
    TraceExit(name, u"BIOS return not success");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN FuncTelux_42h(UINT8 Action, const UINT8* Data, UINT32 Length, UINT8 BlockNumber) {
  const CHAR16* name = u"FuncTelux_42h";
  TraceEnter(name);
  EXTRA_DATA_WRITE_RECORD record = {Action, BlockNumber, Length, Data};
  UINT8 status = TELUX_STATUS_NOT_CALLED;
  if (!Telux_42h(&record, &status)) {
    TraceExit(name, u"TELUX 42h failed");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}
