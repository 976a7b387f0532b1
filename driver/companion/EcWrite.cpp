// 20h: the EC image handed to the BIOS, whole or one block at a time, and
// the embedded-image flow's EC update.
#include "driver/companion/EcUpdate.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/Payloads.h"
#include "driver/core/Resources.h"
#include "driver/core/Timer.h"
#include "driver/flows/Completion.h"
#include "driver/policy/CommonFlash.h"
#include "driver/smi/Platform.h"
#include "driver/smi/Transport.h"

namespace {
// At most 32 bytes of each block go to the debug dump.
const UINT32 kDataDumpLength = 32;
const UINT32 kSettleAfterEcMs = 1000;
// What the EC does once the last block is in, as Acer BIOSes read it.
const UINT8 kEcActionShutdown = 5;
const UINT8 kEcActionReboot = 1;

// Arguments go in the order action, block index, length, then the staged copy of the data.
UINT32 Trigger20h(TELUX_CALL* Call) {
  return TeluxTrigger_20h((UINT8)Call->Arg[0], (UINT8)Call->Arg[1], Call->Arg[2], Call->StageAddress[0]);
}
}  // namespace

UINT8 GetEcActionByte() {
  // All three conditions must hold, or every last block carries action 0. When they hold, the
  // pending 16h completion action picks the byte, and any action other than shutdown or reboot
  // still gives 0.
  if (gSettings.UpdateEC.Action_20h != 1 || !IsCommonFlashTakenOver() || !IsPlatformVendor(VENDOR_ID_ACER)) {
    return 0;
  }
  UINT8 completion = GetPendingAction_16h();
  UINT8 action = completion == COMPLETION_ACTION_SHUTDOWN ? kEcActionShutdown
                 : completion == COMPLETION_ACTION_REBOOT ? kEcActionReboot
                                                          : 0;
  DebugMessage(4, u"Set 20h |Actn| %d\r\n", (UINT32)action);
  return action;
}

BOOLEAN Telux_20h(const EC_WRITE_RECORD* Record, UINT8* Status) {
  const CHAR16* name = u"Telux_20h";
  TraceEnter(name);
  if (Record == NULL || Record->Data == NULL || Status == NULL) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  DebugMessage(4, u" Size %X\r\n Action %2X\r\n", Record->Length, (UINT32)Record->Action);
  TELUX_CALL call = {};
  call.Name = name;
  call.SubFunction = 0x20;
  call.Flags = TELUX_CALL_NO_ENTRY_TRACE;
  // The block is staged as input only, Length bytes; nothing is read back.
  call.Stage[0] = {Record->Data, Record->Length, Record->Length, NULL, 0};
  call.Arg[0] = Record->Action;
  call.Arg[1] = Record->BlockIndex;
  call.Arg[2] = Record->Length;
  call.Trigger = Trigger20h;
  BOOLEAN ok = TeluxStandardCall(&call);
  *Status = call.Status;
  return ok;
}

BOOLEAN SMI_WriteEc(UINT8 BlockIndex, UINT32 BlockSize, BOOLEAN LastBlock) {
  const CHAR16* name = u"SMI_WriteEc";
  TraceEnter(name);
  EC_WRITE_RECORD record = {};
  // Only the last block carries an action byte; the zeroed record leaves the others at 0.
  if (LastBlock) {
    record.Action = GetEcActionByte();
  }
  // Computed in 64 bits so that index times size cannot wrap. For example, block 3 of 0x10000
  // bytes starts at 0x30000 and must end by 0x40000 inside the buffer.
  UINT64 offset = (UINT64)BlockIndex * BlockSize;
  if (gWorkBuffers.EcImage == NULL || BlockSize == 0 || offset + BlockSize > EC_IMAGE_BUFFER_SIZE) {
    TraceExit(name, u"Block outside EC image buffer");
    return FALSE;
  }
  record.Data = gWorkBuffers.EcImage + offset;
  record.Length = BlockSize;
  record.BlockIndex = BlockIndex;
  DebugMessage(4, u"===== EC Data (%d)=====\r\n", (UINT32)BlockIndex);
  DumpHex(record.Data, BlockSize < kDataDumpLength ? BlockSize : kDataDumpLength);
  UINT8 status = TELUX_STATUS_NOT_CALLED;
  if (!Telux_20h(&record, &status)) {
    TraceExit(name, u"TELUX 20h failed");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN WriteEc(BOOLEAN SingleBlock) {
  const CHAR16* name = u"WriteEc";
  TraceEnter(name);
  // Nothing to hand over: an empty write would only confuse the EC.
  if (gEcUpdate.ImageLength == 0) {
    TraceExit(name, u"No EC image");
    return FALSE;
  }
  // A single block is the whole image from offset 0, sent as block 0 and marked last; otherwise
  // the block plan decides what is sent.
  BOOLEAN ok = SingleBlock ? SMI_WriteEc(0, gEcUpdate.ImageLength, TRUE) : WriteEcBlockByBlock(gEcUpdate.ImageLength);
  TraceExit(name, ok ? NULL : u"Write EC failed");
  return ok;
}

BOOLEAN UefiUpdateEc() {
  const CHAR16* name = u"UefiUpdateEc";
  TraceEnter(name);
  // An absent EC image is not a failure: the flow goes on without an EC step.
  if (!IsEcImagePresent()) {
    TraceExit(name, u"No EC");
    return TRUE;
  }
  // Progress_Bar set to 1 chooses the block-by-block write; any other value writes the image in
  // one request.
  if (gSettings.UpdateEC.Progress_Bar == 1) {
    DebugMessage(4, u" Update EC block by block\r\n");
    if (!WriteEc(FALSE)) {
      TraceExit(name, u"Update EC block by block failed");
      return FALSE;
    }
  } else {
    DebugMessage(4, u" Update EC in single block\r\n");
    if (!WriteEc(TRUE)) {
      TraceExit(name, u"Update EC in single block failed");
      return FALSE;
    }
  }
  // The one-second wait follows only a successful write; failures return at once.
  DelayMs(kSettleAfterEcMs);
  TraceExit(name, NULL);
  return TRUE;
}
