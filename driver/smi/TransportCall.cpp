// The standard call that every TELUX wrapper is built on: stage, trigger
// with the retry policy of [Others], copy back, report.
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/Timer.h"
#include "driver/smi/Transport.h"

namespace {
// Runs before anything is staged. A stage that has a Length but no SourceLength needs no Source:
// the BIOS then simply sees zeros.
BOOLEAN HasMissingBuffer(const TELUX_CALL* Call) {
  for (const TELUX_STAGE& stage : Call->Stage) {
    if ((stage.SourceLength != 0 && stage.Source == nullptr) ||
        (stage.CopyBackLength != 0 && stage.Destination == nullptr)) {
      return TRUE;
    }
  }
  return FALSE;
}

// FALSE when a staging buffer cannot hold the stage: the call then sends
// nothing and copies nothing.
BOOLEAN StageAll(TELUX_CALL* Call) {
  for (UINT8 i = 0; i < TELUX_STAGING_BUFFERS; i++) {
    TELUX_STAGE* stage = &Call->Stage[i];
    // A stage left out keeps register value 0, which the trigger passes to the BIOS, and
    // CopyAllBack skips it.
    Call->StageAddress[i] = 0;
    if (stage->Length == 0 && stage->SourceLength == 0) {
      continue;
    }
    // For example, SourceLength 0x10 with Length 0x100 first zeroes 0x100 bytes, then copies the
    // 0x10 caller bytes over the start.
    UINT32 length = stage->Length > stage->SourceLength ? stage->Length : stage->SourceLength;
    UINT8 number = (UINT8)(i + 1);
    VOID* buffer = nullptr;
    // Zero the area beyond the caller's bytes (growing the buffer first if
    // needed), then lay the caller's bytes over its start.
    if (length > stage->SourceLength && !TeluxStageIn(number, nullptr, length, &buffer)) {
      return FALSE;
    }
    if (!TeluxStageIn(number, stage->Source, stage->SourceLength, &buffer)) {
      return FALSE;
    }
    Call->StageAddress[i] = TeluxRegisterAddress(buffer);
  }
  return TRUE;
}

// ExitReason is recorded even when the trace is suppressed, so a wrapper with NO_EXIT_TRACE can
// still report it; the result is TRUE only for a NULL reason.
BOOLEAN CallExit(TELUX_CALL* Call, const CHAR16* Reason) {
  Call->ExitReason = Reason;
  if ((Call->Flags & TELUX_CALL_NO_EXIT_TRACE) == 0) {
    TraceExit(Call->Name, Reason);
  }
  return Reason == nullptr;
}

VOID CopyAllBack(const TELUX_CALL* Call) {
  for (UINT8 i = 0; i < TELUX_STAGING_BUFFERS; i++) {
    const TELUX_STAGE& stage = Call->Stage[i];
    // Stage i was staged into buffer number i + 1, which is gTelux.Staging[i]. A nonzero
    // StageAddress shows the stage actually went into the call.
    if (stage.CopyBackLength != 0 && Call->StageAddress[i] != 0) {
      TeluxStageOut(gTelux.Staging[i].Address, stage.CopyBackLength, stage.Destination);
    }
  }
}
}  // namespace

// Kept in 8 bits: SMIErrorRetry 255 wraps to 0 attempts. The loop then never runs, Status stays
// 0xFF and the call fails with "BIOS return not success".
UINT8 GetTeluxAttempts() { return (UINT8)(gSettings.Others.SMIErrorRetry + 1); }

VOID TeluxRetryDelay() { DelayMs(gSettings.Others.SMIErrorRetryDelay); }

BOOLEAN TeluxStandardCall(TELUX_CALL* Call) {
  const CHAR16* name = Call->Name;
  if ((Call->Flags & TELUX_CALL_NO_ENTRY_TRACE) == 0) {
    TraceEnter(name);
  }
  Call->Status = TELUX_STATUS_NOT_CALLED;
  Call->Result = 0;
  Call->Output = 0;
  if (HasMissingBuffer(Call)) {
    return CallExit(Call, u"Input buffer is NULL");
  }
  // Without a command port a trigger would write to port 0.
  if (!gTelux.Initialised) {
    return CallExit(Call, u"TELUX not initialized");
  }
  if (!StageAll(Call)) {
    DebugMessage(4, u"TELUX %02Xh: staging buffer cannot grow\r\n", (UINT32)Call->SubFunction);
    return CallExit(Call, u"Staging buffer cannot grow");
  }
  UINT32 attempts = (Call->Flags & TELUX_CALL_SINGLE) != 0 ? 1 : GetTeluxAttempts();
  BOOLEAN ended = FALSE;
  for (UINT32 attempt = 1; attempt <= attempts; attempt++) {
    Call->Result = Call->Trigger(Call);
    // For example, Result 0x00250000 with StatusShift 16 gives status 0x25; with shift 0 the low
    // byte is used.
    Call->Status = (UINT8)(Call->Result >> Call->StatusShift);
    if (Call->Status == 0) {
      if ((Call->Flags & TELUX_CALL_QUIET) == 0) {
        DebugMessage(4, u"Call TELUX success\r\n");
      }
      break;
    }
    if (Call->EndingStatus != 0 && Call->Status == Call->EndingStatus) {
      if (Call->EndingMessage != nullptr) {
        DebugMessage(4, Call->EndingMessage);
      }
      ended = TRUE;
      break;
    }
    DebugMessage(4, u"Call TELUX failed. Error Code: 0x%02x, Retry Count: %02d\r\n", (UINT32)Call->Status,
                 attempt);
    // The delay also follows the last failed attempt, before the call reports failure.
    if ((Call->Flags & TELUX_CALL_SINGLE) == 0) {
      TeluxRetryDelay();
    }
  }
  // Without COPY_ON_SUCCESS, whatever the BIOS left in the buffers is copied back even after a
  // failure. With it, an ending status, being nonzero, copies nothing.
  if (Call->Status == 0 || (Call->Flags & TELUX_CALL_COPY_ON_SUCCESS) == 0) {
    CopyAllBack(Call);
  }
  if (Call->Status == 0 || ended) {
    return CallExit(Call, nullptr);
  }
  if ((Call->Flags & TELUX_CALL_DISPLAY) != 0) {
    ShowTeluxError(Call->SubFunction, Call->Status);
  }
  return CallExit(Call, u"BIOS return not success");
}
