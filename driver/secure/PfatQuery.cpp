// 41h: the extra-data query. 58h asks whether the BIOS takes data of a
// type and size, 5Ah for the result of the last PFAT block written.
#include "base/BaseMemory.h"
#include "base/UefiLib.h"
#include "driver/core/Debug.h"
#include "driver/core/PayloadFormat.h"
#include "driver/rom/FlashPart.h"
#include "driver/secure/Pfat.h"
#include "driver/secure/PfatCalls.h"
#include "driver/smi/Transport.h"

// Shared by the support query, the image scan and the shell flow.
PFAT_STATE gPfat;

// This also drops the cached support answer, so the next IsSupportPfat asks the BIOS again.
VOID ResetPfat() { gPfat = PFAT_STATE{}; }

namespace {
// Offsets in the 41h request and answer.
constexpr UINT32 kStructureSize = 4;
// The same byte holds the data type in the request and the block size byte in the answer.
constexpr UINT32 kDataType = 8;  // answer: block size byte
constexpr UINT32 kSizeIndex = 9;
constexpr UINT32 kDataSize = 10;  // answer: physical size
constexpr UINT32 kStatus = 14;
constexpr UINT32 kReturnCode = 16;
constexpr UINT16 kStatusUnsupported = 0x8000;
constexpr UINT16 kStatusReturnCode = 0x2000;
// Where the structure holds the whole return code.
constexpr UINT32 kStructureWithReturnCode = 24;

// The BIOS is triggered with the address where stage 0 was staged.
UINT32 Trigger41h(TELUX_CALL* Call) { return TeluxTrigger_41h(Call->StageAddress[0]); }

VOID PutLe32(UINT8* At, UINT32 Value) {
  for (UINT32 i = 0; i < 4; i++) {
    At[i] = (UINT8)(Value >> (8 * i));
  }
}

UINT16 AnswerStatus(const UINT8* Answer) { return ReadLe16(Answer + kStatus); }

UINT64 AnswerReturnCode(const UINT8* Answer) {
  // The 8-byte return code sits at bytes 16 to 23, high half second.
  return ((UINT64)ReadLe32(Answer + kReturnCode + 4) << 32) | ReadLe32(Answer + kReturnCode);
}

// Only both bytes differing from 0xFF make the answer unusable.
BOOLEAN CheckSizeBytes(const UINT8* Answer) {
  if (Answer[kDataType] != 0xFF && Answer[kSizeIndex] != 0xFF) {
    Print(u"Error: BIOS return size incorrect!\r\n Block Size      = 0x%02X (expect value is 0xFF)\r\n Data Size Index = 0x%02X (expect value is 0xFF)\r\n",
          (UINT32)Answer[kDataType], (UINT32)Answer[kSizeIndex]);
    return FALSE;
  }
  return TRUE;
}

UINT32 PhysicalSize(const UINT8* Answer) {
  UINT8 index = Answer[kSizeIndex];
  // A size index of 0xFF means the answer gives the size itself at offset 10; any other index is
  // looked up as a ROM size.
  return index == PFAT_41H_SIZE_SPECIFIED ? ReadLe32(Answer + kDataSize) : GetRomSizeByIndex(index);
}
}  // namespace

BOOLEAN Telux_41h(UINT8 DataType, UINT8 SizeIndex, UINT32 DataSize, UINT8* Reply) {
  // The bytes after the signature start at zero until the fields below fill them; the structure
  // size field says 14.
  UINT8 request[PFAT_41H_REQUEST_SIZE] = {'$', 'E', 'D', 'I'};
  PutLe32(request + kStructureSize, PFAT_41H_REQUEST_SIZE);
  request[kDataType] = DataType;
  request[kSizeIndex] = SizeIndex;
  PutLe32(request + kDataSize, DataSize);
  UINT8 answer[PFAT_41H_ANSWER_SIZE] = {};
  TELUX_CALL call = {};
  call.Name = u"Telux_41h";
  call.SubFunction = 0x41;
  // The answer is copied back only when the call succeeds, so a failed call leaves answer zeroed.
  call.Flags = TELUX_CALL_COPY_ON_SUCCESS;
  call.Stage[0] = {request, PFAT_41H_REQUEST_SIZE, PFAT_41H_ANSWER_SIZE, answer, PFAT_41H_ANSWER_SIZE};
  call.Trigger = Trigger41h;
  if (!TeluxStandardCall(&call)) {
    DebugMessage(4, u"TELUX 41h failed. (0x%x)\r\n", (UINT32)call.Status);
    DebugMessage(4, u"===== 41h Alpha =====\r\n");
    DumpHex(request, PFAT_41H_REQUEST_SIZE);
    return FALSE;
  }
  // Reply is optional, so a caller can run the exchange only for its success.
  if (Reply != NULL) {
    CopyMem(Reply, answer, PFAT_41H_ANSWER_SIZE);
  }
  return TRUE;
}

BOOLEAN FuncTelux_41h(UINT8 DataType, UINT8 SizeIndex, UINT32 DataSize, UINT8* Reply) {
  const CHAR16* name = u"FuncTelux_41h";
  TraceEnter(name);
  if (!Telux_41h(DataType, SizeIndex, DataSize, Reply)) {
    TraceExit(name, u"TELUX 41h failed");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN GetStatus41h_Pfat(UINT8 DataType, UINT8 SizeIndex, UINT32 DataSize, UINT64* ReturnCode) {
  const CHAR16* name = u"GetStatus41h_Pfat";
  TraceEnter(name);
  UINT8 answer[PFAT_41H_ANSWER_SIZE] = {};
  // A failed call leaves the answer zero, which the size check refuses.
  FuncTelux_41h(DataType, SizeIndex, DataSize, answer);
  if (!CheckSizeBytes(answer)) {
    TraceExit(name, u"BIOS return size incorrect");
    return FALSE;
  }
  UINT32 physical = PhysicalSize(answer);
  // For example, a physical size of 0x10000 refuses a 0x10400-byte write.
  if (physical < DataSize) {
    Print(u"BIOS report physical size = 0x%lX\nData size for write request = 0x%lX\r\n", (UINT64)DataSize,
          (UINT64)physical);
    TraceExit(name, u"Physical size too small");
    return FALSE;
  }
  UINT16 status = AnswerStatus(answer);
  // A return code is read only when the structure extends past offset 16. Its bit is then cleared,
  // so a status of 0x2000 alone counts as success.
  if ((status & kStatusReturnCode) != 0 && ReadLe32(answer + kStructureSize) > kReturnCode) {
    if (ReturnCode != NULL) {
      *ReturnCode = AnswerReturnCode(answer);
    }
    status &= (UINT16)~kStatusReturnCode;
  }
  // Any other status bit fails; the 0x8000 bit is reported as an unsupported type.
  if (status != 0) {
    Print((status & kStatusUnsupported) != 0 ? u"Data type not support.\r\n" : u"BIOS return data incorrect!\r\n");
    TraceExit(name, u"BIOS return status not success");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN SMI_PfatDataGetResult(UINT64* ReturnCode) {
  const CHAR16* name = u"SMI_PfatDataGetResult";
  TraceEnter(name);
  UINT8 answer[PFAT_41H_ANSWER_SIZE] = {};
  if (!Telux_41h(PFAT_41H_RESULT, PFAT_41H_SIZE_SPECIFIED, 0, answer)) {
    TraceExit(name, u"TELUX 41h failed");
    return FALSE;
  }
  if (!CheckSizeBytes(answer)) {
    TraceExit(name, u"BIOS return size incorrect");
    return FALSE;
  }
  UINT16 status = AnswerStatus(answer);
  // With status 0, ReturnCode is left as the caller set it.
  if (status == 0) {
    TraceExit(name, NULL);
    return TRUE;
  }
  DebugMessage(0, u"BIOS return error code = 0x%04x\r\n", (UINT32)status);
  if ((status & kStatusUnsupported) != 0) {
    Print(u"Data type not support.\r\n");
    TraceExit(name, u"Data type not support");
    return FALSE;
  }
  // A nonzero status without the return-code bit is a failure.
  if ((status & kStatusReturnCode) == 0) {
    Print(u"BIOS return data incorrect!\r\n");
    TraceExit(name, u"BIOS return data incorrect");
    return FALSE;
  }
  UINT32 structureSize = ReadLe32(answer + kStructureSize);
  UINT64 code = AnswerReturnCode(answer);
  DebugMessage(0, u"dwStructureSize = %d\r\nqwReturnCode    = 0x%lx\r\n", structureSize, code);
  // Offset 16 plus 8 bytes needs a structure of at least 24 bytes before the code is passed on.
  if (structureSize >= kStructureWithReturnCode && ReturnCode != NULL) {
    *ReturnCode = code;
  }
  // The call succeeds even with a return code; WritePfatBlock judges that code.
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN SMI_IsSupportPfat() {
  const CHAR16* name = u"SMI_IsSupportPfat";
  TraceEnter(name);
  // This is set before the call, so IsSupportPfat does not repeat a failed query.
  gPfat.SupportAsked = TRUE;
  UINT8 answer[PFAT_41H_ANSWER_SIZE] = {};
  if (!Telux_41h(PFAT_41H_SUPPORT, PFAT_41H_SIZE_SPECIFIED, 0, answer)) {
    TraceExit(name, u"41h not implement");
    return FALSE;
  }
  // Only the unsupported bit is tested; other status bits still count as support.
  if ((AnswerStatus(answer) & kStatusUnsupported) != 0) {
    TraceExit(name, u"Not support this data type");
    return FALSE;
  }
  gPfat.Supported = TRUE;
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN IsSupportPfat() {
  // The BIOS is asked at most once until ResetPfat.
  if (!gPfat.SupportAsked) {
    SMI_IsSupportPfat();
  }
  DebugMessage(0, gPfat.Supported ? u" PFAT [Support]\r\n" : u" PFAT [NOT Support]\r\n");
  return gPfat.Supported;
}
