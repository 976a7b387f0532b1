// 1Ch: the Intel Anti-Theft state, which can forbid the update.
#include "base/UefiLib.h"
#include "driver/core/Debug.h"
#include "driver/smi/Platform.h"
#include "driver/smi/Transport.h"

namespace {
// State bits the BIOS answers.
const UINT8 kAtpEnrolled = 0x01;
// These bits are tested in the state byte, which is bits 8-15 of the call result.
const UINT8 kAtpNotStolen = 0x02;
const UINT8 kAtpTimerEnough = 0x04;
const UINT8 kAtpUpdatePermitted = 0x40;
const UINT8 kAtpPresent = 0x80;

// Bytes of the Telux_1Ch result.
enum { AtpStatus, AtpPresent, AtpEnrolled, AtpStolen, AtpTimerEnough, AtpUpdatePermitted };

UINT32 Trigger1Ch(TELUX_CALL*) { return TeluxTrigger_1Ch(); }

UINT8 IsSet(UINT8 State, UINT8 Bit) { return (State & Bit) != 0 ? 1 : 0; }
}  // namespace

BOOLEAN Telux_1Ch(UINT8* Result) {
  TELUX_CALL call = {};
  call.Name = u"Telux_1Ch";
  call.SubFunction = 0x1C;
  call.Flags = TELUX_CALL_DISPLAY;
  call.Trigger = Trigger1Ch;
  BOOLEAN ok = TeluxStandardCall(&call);
  if (Result != NULL) {
    // The state byte is decoded even when the call fails, so Result is filled either way.
    UINT8 state = (UINT8)(call.Result >> 8);
    Result[AtpStatus] = call.Status;
    Result[AtpPresent] = IsSet(state, kAtpPresent);
    Result[AtpEnrolled] = IsSet(state, kAtpEnrolled);
    Result[AtpStolen] = (UINT8)!IsSet(state, kAtpNotStolen);
    Result[AtpTimerEnough] = IsSet(state, kAtpTimerEnough);
    Result[AtpUpdatePermitted] = IsSet(state, kAtpUpdatePermitted);
  }
  return ok;
}

BOOLEAN FuncCheckATpStatus() {
  TraceEnter(u"FuncCheckATpStatus");
  UINT8 result[ATP_RESULT_SIZE] = {};
  if (!Telux_1Ch(result)) {
    TraceExit(u"FuncCheckATpStatus", u"TELUX 1Ch failed");
    return FALSE;
  }
  // The refusals are checked only when ATP is both present and enrolled, in the order stolen,
  // update not permitted, then timer. For example, state 0xC3 (present, permitted, not stolen,
  // enrolled) with the timer bit clear is refused for the timer.
  if (result[AtpPresent] != 0) {
    if (result[AtpEnrolled] != 0) {
      const CHAR16* refusal = NULL;
      if (result[AtpStolen] != 0) {
        refusal = u"The system is in stolen mode. BIOS update is aborted!\r\n";
      } else if (result[AtpUpdatePermitted] == 0) {
        refusal =
            u"The system is currently under Intel(R) Anti-Theft Technology protection.\r\n"
            u"Please un-enroll the client (Intel(R) Anti-Theft Service, Computrace LoJack, or\r\n"
            u"PC Theft Defense Service) before perform BIOS update.\r\n";
      } else if (result[AtpTimerEnough] == 0) {
        refusal =
            u"The timer is not enough to program image!\r\n"
            u"Client must rendezvous server then update image later.\r\n";
      }
      if (refusal != NULL) {
        Print(u"%s", refusal);
        TraceExit(u"FuncCheckATpStatus", u"AT is enrolled, not allow flash.");
        return FALSE;
      }
    }
    // Set only when present and not refused. IsAtpEnabled reads this flag, so it stays FALSE until
    // the check has run.
    gPlatform.AtpPresent = TRUE;
  }
  TraceExit(u"FuncCheckATpStatus", NULL);
  return TRUE;
}

// AtpAsked is set before the check, so a failure is cached and returned on every later call.
BOOLEAN SMI_CheckATpStatus() {
  if (!gPlatform.AtpAsked) {
    gPlatform.AtpAsked = TRUE;
    gPlatform.AtpResult = FuncCheckATpStatus();
  }
  return gPlatform.AtpResult;
}

BOOLEAN IsAtpEnabled() { return gPlatform.AtpPresent; }
