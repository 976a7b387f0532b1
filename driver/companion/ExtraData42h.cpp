// 42h: one block of extra data (or of a PFAT image) handed to the BIOS.
#include "driver/companion/ExtraData.h"
#include "driver/core/Debug.h"
#include "driver/smi/Transport.h"

namespace {
constexpr UINT32 kDumpLength = 32;

// Passes the action, block number, length and staged data address, in that order.
UINT32 Trigger42h(TELUX_CALL* Call) {
  return TeluxTrigger_42h((UINT8)Call->Arg[0], (UINT8)Call->Arg[1], Call->Arg[2], Call->StageAddress[0]);
}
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
  TELUX_CALL call = {};
  call.Name = name;
  call.SubFunction = 0x42;
  call.Flags = TELUX_CALL_NO_ENTRY_TRACE;
  // DataLength bytes are staged as input only; 42h returns nothing in a buffer.
  call.Stage[0] = {Record->Data, Record->DataLength, Record->DataLength, NULL, 0};
  call.Arg[0] = Record->Action;
  call.Arg[1] = Record->BlockNumber;
  call.Arg[2] = Record->DataLength;
  call.Trigger = Trigger42h;
  BOOLEAN ok = TeluxStandardCall(&call);
  *Status = call.Status;
  return ok;
}

BOOLEAN FuncTelux_42h(UINT8 Action, const UINT8* Data, UINT32 Length, UINT8 BlockNumber) {
  const CHAR16* name = u"FuncTelux_42h";
  TraceEnter(name);
  EXTRA_DATA_WRITE_RECORD record = {Action, BlockNumber, Length, Data};
  UINT8 status = TELUX_STATUS_NOT_CALLED;
  // Success is the return of Telux_42h alone, which is FALSE unless the status is 0.
  if (!Telux_42h(&record, &status)) {
    TraceExit(name, u"TELUX 42h failed");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN SMI_WriteCustomizeData(const UINT8* Data, UINT32 Length) {
  const CHAR16* name = u"SMI_WriteCustomizeData";
  TraceEnter(name);
  if (Data == NULL) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  if (Length > EXTRA_DATA_MAX_LENGTH) {
    TraceExit(name, u"Data too large");
    return FALSE;
  }
  // Up to EXTRA_DATA_SINGLE_BLOCK_LIMIT, 0x40000 included, the item goes in one write of its full
  // length. A zero length still sends one empty last block.
  UINT32 blocks = 1;
  UINT32 pieceSize = Length;
  if (Length > EXTRA_DATA_SINGLE_BLOCK_LIMIT) {
    pieceSize = EXTRA_DATA_PIECE_SIZE;
    // Rounds up: 0x50001 bytes make five full pieces and one single-byte piece, six blocks. The
    // 0xFF0000 maximum makes 255 blocks, numbered 0 to 254, so the byte cast never wraps.
    blocks = Length / EXTRA_DATA_PIECE_SIZE + (Length % EXTRA_DATA_PIECE_SIZE != 0 ? 1 : 0);
  }
  for (UINT32 i = 0; i < blocks; i++) {
    UINT32 offset = i * pieceSize;
    UINT32 remaining = Length - offset;
    EXTRA_DATA_WRITE_RECORD record = {};
    // Every block but the last says more follow. In the six-block example, blocks 0 to 4 carry
    // 0xEF and block 5 carries 0x00.
    record.Action = i + 1 < blocks ? EXTRA_DATA_ACTION_MORE : EXTRA_DATA_ACTION_LAST;
    record.BlockNumber = (UINT8)i;
    record.DataLength = remaining < pieceSize ? remaining : pieceSize;
    record.Data = Data + offset;
    UINT8 status = TELUX_STATUS_NOT_CALLED;
    // Stops at the first failed piece; pieces already sent stay with the BIOS.
    if (!Telux_42h(&record, &status) || status != 0) {
      TraceExit(name, u"Extra data write failed");
      return FALSE;
    }
  }
  TraceExit(name, NULL);
  return TRUE;
}
