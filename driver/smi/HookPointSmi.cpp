// AP hook points: the driver tells the BIOS where it has got to (1Fh).
#include "driver/core/Debug.h"
#include "driver/smi/Transport.h"

namespace {
// Indexed by hook point number. Every number from 7 up shows as "Reserved".
const CHAR16* const kHookPointNames[] = {
    u"AP Terminate", u"AP Launch", u"Start Read ROM", u"Start Write ROM",
    u"Start Write EC", u"Before Dialog", u"After Dialog", u"Reserved",
};
const UINT32 kReservedHookPoint = 7;

UINT32 Trigger1Fh(TELUX_CALL* Call) { return TeluxTrigger_1Fh(Call->Arg[0]); }
}  // namespace

BOOLEAN Telux_1Fh(UINT32 Number) {
  TELUX_CALL call = {};
  call.Name = u"Telux_1Fh";
  call.SubFunction = 0x1F;
  call.Arg[0] = Number;
  call.Trigger = Trigger1Fh;
  return TeluxStandardCall(&call);
}

BOOLEAN SMI_ApHookPoint(UINT32 Number) {
  const CHAR16* name = u"SMI_ApHookPoint";
  TraceEnter(name);
  // Clamping keeps the index within the eight names. For example, Number 0x20 reads
  // kHookPointNames[7], while the BIOS still gets the unclamped 0x20.
  UINT32 index = Number < kReservedHookPoint ? Number : kReservedHookPoint;
  DebugMessage(4, u" (%02X) [%s]\r\n", Number, kHookPointNames[index]);
  if (!Telux_1Fh(Number)) {
    TraceExit(name, u"TELUX Fail");
    return FALSE;
  }
  TraceExit(name, nullptr);
  return TRUE;
}
