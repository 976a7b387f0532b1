// 21h: how large the EC flash part is, asked once per run, and whether the
// EC image fits it.
#include "base/BaseMemory.h"
#include "driver/companion/EcUpdate.h"
#include "driver/config/MessageStrings.h"
#include "driver/config/Settings.h"
#include "driver/core/Console.h"
#include "driver/core/Debug.h"
#include "driver/smi/ReadWriteRom.h"
#include "driver/smi/Transport.h"

namespace {
// Written into the request block ahead of the image size. A multi-part answer must instead begin
// with kPartsSignature, which Process21hOutputData compares over all eight bytes.
const CHAR8 kRequestSignature[8] = {'$', 'B', 'U', 'F', 'F', 'E', 'R', '_'};
const CHAR8 kPartsSignature[8] = {'$', 'E', 'C', 'I', 'N', 'F', 'O', '_'};
const CHAR16* const kDockWarningDefault = u"Get EC part information failed.\r\n";
const UINT32 kInputDumpLength = 16;

// The size index goes as the first argument, narrowed to a byte, together with the address of the
// staged copy of the request block.
UINT32 Trigger21h(TELUX_CALL* Call) { return TeluxTrigger_21h((UINT8)Call->Arg[0], Call->StageAddress[0]); }

// PartInfo is cleared first so that no size from an earlier answer survives. An index of 2 gives
// one part of 0x40000 bytes and a whole size of 0x40000. An index above 5 gives a whole size of 0,
// which CheckEcPartSize refuses for any non-empty image.
VOID SetSinglePart(UINT8 SizeIndex) {
  gEcUpdate.PartInfo = EC_PART_INFO{};
  gEcUpdate.PartInfo.PartCount = 1;
  gEcUpdate.PartInfo.PartSizes[0] = EcIndexToSize(SizeIndex);
  gEcUpdate.PartInfo.WholeSize = gEcUpdate.PartInfo.PartSizes[0];
}

// Prints what LookupMessageString returns for EC_DockWarning, with kDockWarningDefault as its
// fallback argument, then releases it with the same default.
VOID ShowDockWarning() {
  const CHAR16* text = LookupMessageString(gSettings.UpdateEC.EC_DockWarning, kDockWarningDefault);
  PrintLongText(u"%s", text);
  ReleaseMessageString(text, kDockWarningDefault);
}
}  // namespace

BOOLEAN Telux_21h(const EC_INFO_REQUEST* Request, EC_INFO_REPLY* Reply) {
  const CHAR16* name = u"Telux_21h";
  TraceEnter(name);
  if (Request == NULL || Reply == NULL) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  UINT32 imageSize = Request->Block.Size;
  DebugMessage(4, u"===== 21h Input =====\r\n");
  DebugMessage(4, u" EC image size 0x%x (%dK) index %2d\r\n", imageSize, imageSize / 1024, (UINT32)Request->SizeIndex);
  DumpHex(&Request->Block, kInputDumpLength);

  TELUX_CALL call = {};
  call.Name = name;
  call.SubFunction = 0x21;
  call.Flags = TELUX_CALL_NO_ENTRY_TRACE | TELUX_CALL_NO_EXIT_TRACE;
  // A BIOS without the query says so at once; asking again changes nothing.
  call.EndingStatus = TELUX_STATUS_NOT_SUPPORTED;
  call.EndingMessage = u"TELUX function not support\r\n";
  // The 52-byte block goes out and comes back in place in Reply->Block.
  call.Stage[0] = {&Request->Block, EC_INFO_BLOCK_SIZE, EC_INFO_BLOCK_SIZE, &Reply->Block, EC_INFO_BLOCK_SIZE};
  call.Arg[0] = Request->SizeIndex;
  call.Trigger = Trigger21h;
  TeluxStandardCall(&call);

  Reply->Status = call.Status;
  // The part's size index is bits 8 to 15 of the trigger's result: 0x0300 gives index 3, a 512 KiB
  // part.
  Reply->PartSizeIndex = (UINT8)(call.Result >> 8);
  Reply->Ignored = FALSE;
  // Only a not-supported status is forgiven, and only when Ignore_21h is 1. The image's own size
  // index is then used as the answer, so any other failure still ends the query.
  if (gSettings.UpdateEC.Ignore_21h == 1 && Reply->Status == TELUX_STATUS_NOT_SUPPORTED) {
    DebugMessage(4, u" Ignore TELUX 21h.\r\n");
    Reply->Status = 0;
    Reply->PartSizeIndex = Request->SizeIndex;
    Reply->Ignored = TRUE;
  }
  if (Reply->Status != 0) {
    TraceExit(name, call.ExitReason != NULL ? call.ExitReason : u"BIOS return not success");
    return FALSE;
  }
  UINT32 partSize = EcIndexToSize(Reply->PartSizeIndex);
  DebugMessage(4, u"===== 21h Output =====\r\n");
  DebugMessage(4, u" EC part size 0x%x (%dK) Index |%2x|\r\n", partSize, partSize / 1024,
               (UINT32)Reply->PartSizeIndex);
  DumpHex(&Reply->Block, EC_INFO_BLOCK_SIZE);
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN Process21hOutputData(UINT8 PartSizeIndex, const EC_INFO_BLOCK* Answer) {
  const CHAR16* name = u"Process21hOutputData";
  TraceEnter(name);
  SetSinglePart(PartSizeIndex);
  if (PartSizeIndex != EC_SIZE_INDEX_NONE) {
    TraceExit(name, u"Single EC part");
    return TRUE;
  }
  // Reached only for EC_SIZE_INDEX_NONE, where the BIOS lists several parts in the block. A
  // missing block or a wrong signature fails and leaves PartInfo as one part of size 0.
  if (Answer == NULL || CompareMem(Answer->Signature, kPartsSignature, sizeof(kPartsSignature)) != 0) {
    TraceExit(name, u"Signature incorrect");
    return FALSE;
  }
  // The block has room for ten sizes; a larger count would read past it.
  UINT32 count = Answer->Size;
  if (count > EC_MAX_PARTS) {
    TraceExit(name, u"Part count incorrect");
    return FALSE;
  }
  // Ten 32-bit sizes can add up past 4 GiB: such a part holds any image.
  UINT64 whole = 0;
  for (UINT32 k = 0; k < count; k++) {
    gEcUpdate.PartInfo.PartSizes[k] = Answer->Parts[k];
    whole += Answer->Parts[k];
  }
  gEcUpdate.PartInfo.PartCount = count;
  // Two parts of 0x80000 give a whole size of 0x100000. A sum above 0xFFFFFFFF is clamped so the
  // 32-bit field still compares as large enough.
  gEcUpdate.PartInfo.WholeSize = whole > 0xFFFFFFFFull ? 0xFFFFFFFFu : (UINT32)whole;
  DebugMessage(4, u" EC part information (21h)\r\nindex|    size\r\n-----+-----------\r\n");
  for (UINT32 k = 0; k < count; k++) {
    DebugMessage(4, u" %02d  | 0x%08x\r\n", k + 1, gEcUpdate.PartInfo.PartSizes[k]);
  }
  DebugMessage(4, u" Whole EC size 0x%08x\r\n", gEcUpdate.PartInfo.WholeSize);
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN FuncGetEcPartInfo(UINT32 EcImageLength) {
  const CHAR16* name = u"FuncGetEcPartInfo";
  TraceEnter(name);
  EC_INFO_REQUEST request = {};
  // An image length that is not one of the six sizes, such as 0x30000, gives EC_SIZE_INDEX_NONE.
  request.SizeIndex = EcSizeToIndex(EcImageLength);
  CopyMem(request.Block.Signature, kRequestSignature, sizeof(kRequestSignature));
  request.Block.Size = EcImageLength;
  EC_INFO_REPLY reply = {};
  if (!Telux_21h(&request, &reply)) {
    ShowDockWarning();
    TraceExit(name, u"TELUX failed");
    return FALSE;
  }
  // An ignored answer is no answer: the part is taken to be as large as
  // the image's own size index says, without reading the block.
  if (reply.Ignored) {
    SetSinglePart(reply.PartSizeIndex);
  } else if (!Process21hOutputData(reply.PartSizeIndex, &reply.Block)) {
    TraceExit(name, u"Output structure incorrect");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN CheckEcPartSize(UINT32 EcImageLength) {
  const CHAR16* name = u"CheckEcPartSize";
  TraceEnter(name);
  // Equal sizes pass: a 0x40000 image fits a whole size of 0x40000.
  UINT32 whole = gEcUpdate.PartInfo.WholeSize;
  DebugMessage(4, u" EC image size (%dK) / EC part size (%dK)\r\n", EcImageLength / 1024, whole / 1024);
  if (whole < EcImageLength) {
    TraceExit(name, u"EC image size is too large");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN SMI_CheckEcPartSize(UINT32 EcImageLength) {
  const CHAR16* name = u"SMI_CheckEcPartSize";
  TraceEnter(name);
  // The first call's length decides the query. Later calls reuse its result, a failure included,
  // and only repeat the size check against their own length.
  if (!gEcUpdate.PartInfoAsked) {
    gEcUpdate.PartInfoAsked = TRUE;
    gEcUpdate.PartInfoResult = FuncGetEcPartInfo(EcImageLength);
  }
  if (!gEcUpdate.PartInfoResult) {
    TraceExit(name, u"Get EC part information failed");
    return FALSE;
  }
  if (!CheckEcPartSize(EcImageLength)) {
    TraceExit(name, u"EC part size check failed");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}
