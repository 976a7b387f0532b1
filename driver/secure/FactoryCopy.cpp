// 49h: the BIOS restores its factory copy after an update.
#include "driver/core/Debug.h"
#include "driver/core/PayloadFormat.h"
#include "driver/secure/Pfat.h"
#include "driver/smi/Transport.h"

namespace {
// The request and the answer are each this fixed size.
constexpr UINT32 kRequestSize = 16;
// Byte offset of the little-endian 16-bit status word in the answer.
constexpr UINT32 kStatus = 14;
// The status bit that reports a type the BIOS cannot handle.
constexpr UINT16 kStatusUnknownType = 0x8000;

UINT32 Trigger49h(TELUX_CALL* Call) { return TeluxTrigger_49h(Call->StageAddress[0]); }
}  // namespace

BOOLEAN FuncTelux_49h() {
  const CHAR16* name = u"FuncTelux_49h";
  TraceEnter(name);
  // "$RDI", structure size 16, type 4, size index 0xFE, data size 0.
  UINT8 request[kRequestSize] = {'$', 'R', 'D', 'I', kRequestSize, 0, 0, 0, 4, 0xFE};
  UINT8 answer[kRequestSize] = {};
  TELUX_CALL call = {};
  call.Name = u"Telux_49h";
  call.SubFunction = 0x49;
  // The BIOS reads the request and answers into a separate buffer of the same size.
  call.Stage[0] = {request, kRequestSize, kRequestSize, answer, kRequestSize};
  call.Trigger = Trigger49h;
  if (!TeluxStandardCall(&call)) {
    TraceExit(name, u"BIOS return not success");
    return FALSE;
  }
  // The call can succeed while the BIOS still rejects the type, so the answer's status bit is
  // checked as well.
  if ((ReadLe16(answer + kStatus) & kStatusUnknownType) != 0) {
    TraceExit(name, u"BIOS cannot recognize the new type");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}
