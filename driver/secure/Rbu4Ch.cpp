// TELUX 4Ch: the RBU file goes to the BIOS as a table of blocks of at
// most 512 KiB in place (the BIOS reads the file where it was loaded);
// the same call with no image is the OEM secure platform query.
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/secure/BlockTable.h"
#include "driver/secure/Rbu.h"
#include "driver/smi/Transport.h"

namespace {
const CHAR16 kTelux4Ch[] = u"Telux_4Ch";
// The query (no image) sends one all-zero entry.
UINT32 FillTable(UINT8* Table, UINT32 ImageLength, UINT32 ImageAddress) {
  if (ImageLength == 0) {
    SetSecureBlockCount(Table, 1);
    return 1;
  }
  return FillSecureBlockTable(Table, ImageLength, ImageAddress);
}

UINT32 Trigger4Ch(TELUX_CALL* Call) {
  return TeluxTrigger_4Ch(Call->Arg[0], (UINT8)Call->Arg[1], Call->StageAddress[0]);
}
}  // namespace

BOOLEAN Telux_4Ch(TELUX_4CH_REQUEST* Request, UINT8 Mode) {
  if (Request == NULL) {
    TraceEnter(kTelux4Ch);
    return TraceReturn(kTelux4Ch, u"Input buffer is NULL", FALSE);
  }
  // The table holds 512 blocks; a longer image would be cut short.
  if (Request->ImageLength > SECURE_MAX_FILE_SIZE) {
    TraceEnter(kTelux4Ch);
    return TraceReturn(kTelux4Ch, u"Image larger than the block table", FALSE);
  }
  UINT8* table = (UINT8*)AllocateZeroPool(SECURE_TABLE_SIZE);
  if (table == NULL) {
    TraceEnter(kTelux4Ch);
    return TraceReturn(kTelux4Ch, u"Allocate memory failed", FALSE);
  }
  UINT32 count = FillTable(table, Request->ImageLength, Request->ImageAddress);
  DebugMessage(4, u" Telux_4Ch\r\n-------------+---------\r\n  block_count  0x%x\r\n  FD size      0x%x\r\n", count,
               Request->ImageLength);
  TELUX_CALL call = {};
  call.Name = kTelux4Ch;
  call.SubFunction = 0x4C;
  call.Flags = TELUX_CALL_SINGLE | TELUX_CALL_NO_EXIT_TRACE;
  call.Stage[0] = {table, SECURE_TABLE_SIZE, SECURE_TABLE_SIZE, NULL, 0};
  call.Arg[0] = Request->ImageLength;
  call.Arg[1] = Mode;
  call.Trigger = Trigger4Ch;
  BOOLEAN answered = TeluxStandardCall(&call);
  FreePool(table);
  // Nothing was sent (no transport, no staging room): the status is the
  // call's own, not the BIOS's.
  if (!answered && call.Status == TELUX_STATUS_NOT_CALLED && (call.Result & 0xFF) != TELUX_STATUS_NOT_CALLED) {
    return TraceReturn(kTelux4Ch, call.ExitReason, FALSE);
  }
  if (call.Status != 0) {
    DebugMessage(4, u"TELUX 4Ch failed. (0x%x)\r\n", (UINT32)call.Status);
    // Any answer but "not supported" to the query tells an OEM secure BIOS.
    if (Request->ImageLength == 0 && call.Status != TELUX_STATUS_NOT_SUPPORTED) {
      return TraceReturn(kTelux4Ch, NULL, TRUE);
    }
    return TraceReturn(kTelux4Ch, u"BIOS return not success", FALSE);
  }
  const UINT8 ah = (UINT8)(call.Result >> 8);
  Request->Action = (UINT8)(call.Result >> 16);
  Request->Authenticated = (ah & RBU_4CH_AUTHENTICATED) != 0;
  Request->LegacyWritePermitted = (ah & RBU_4CH_LEGACY_WRITE) != 0;
  Request->FlashSucceeded = (ah & RBU_4CH_FLASHED) != 0;
  return TraceReturn(kTelux4Ch, NULL, TRUE);
}

BOOLEAN FuncTelux_4Ch(const UINT8* Data, UINT32 Length, UINT8 Mode, UINT8* Answer) {
  const CHAR16* name = u"FuncTelux_4Ch";
  TraceEnter(name);
  if (Answer == NULL) {
    return TraceReturn(name, u"Input buffer is NULL", FALSE);
  }
  TELUX_4CH_REQUEST request = {};
  request.ImageLength = Length;
  request.ImageAddress = Data != NULL ? TeluxRegisterAddress(Data) : 0;
  if (!Telux_4Ch(&request, Mode)) {
    return TraceReturn(name, u"TELUX 4Ch failed", FALSE);
  }
  Answer[RBU_ANSWER_ACTION] = request.Action;
  Answer[RBU_ANSWER_AUTHENTICATED] = request.Authenticated;
  Answer[RBU_ANSWER_LEGACY_WRITE] = request.LegacyWritePermitted;
  Answer[RBU_ANSWER_FLASHED] = request.FlashSucceeded;
  return TraceReturn(name, NULL, TRUE);
}

BOOLEAN SMI_IsOemSecurePlatform() {
  const CHAR16* name = u"SMI_IsOemSecurePlatform";
  TraceEnter(name);
  // Set first: a query that fails is not asked again.
  gOemSecure.Queried = TRUE;
  TELUX_4CH_REQUEST request = {};
  if (!Telux_4Ch(&request, RBU_4CH_MODE_VERIFY)) {
    return TraceReturn(name, u"TELUX 4Ch failed", FALSE);
  }
  gOemSecure.OemSecure = TRUE;
  return TraceReturn(name, NULL, TRUE);
}

BOOLEAN IsOemSecurePlatform() {
  const CHAR16* name = u"IsOemSecurePlatform";
  TraceEnter(name);
  BOOLEAN oemSecure = gOemSecure.Queried ? gOemSecure.OemSecure : SMI_IsOemSecurePlatform();
  DebugMessage(0, oemSecure ? u" Platform [OEM Secure]\r\n" : u" Platform [Legacy]\r\n");
  return TraceReturn(name, NULL, oemSecure);
}
