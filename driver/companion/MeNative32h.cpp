// The 32h exchange: the setting block out, the "$MEO" answer back.
#include "base/BaseMemory.h"
#include "base/UefiLib.h"
#include "driver/companion/MeNative.h"
#include "driver/core/Debug.h"
#include "driver/core/PayloadFormat.h"
#include "driver/smi/Transport.h"

namespace {
// The setting block starts with kRequestSignature; the answer must start with kAnswerSignature or
// FuncUpdateNativeMe refuses it.
const UINT8 kRequestSignature[4] = {'$', 'M', 'E', 'I'};
const UINT8 kAnswerSignature[4] = {'$', 'M', 'E', 'O'};
const UINT32 kImageDumpLength = 64;

// Offsets in the setting block and in the answer.
const UINT32 kBlockSizeOffset = 4;
// The block holds the signature at 0, its own size (48) at 4, the command at 8, the image size at
// 12, the OEM id at 16 and the second field at 32. Each of the last two is 16 bytes wide, so the
// block ends at 48.
const UINT32 kCommandOffset = 8;
const UINT32 kImageSizeOffset = 12;
const UINT32 kOemIdOffset = 16;
const UINT32 kSecondFieldOffset = 32;
// The answer reuses the block's first bytes: a 32-bit BIOS status code at 8 and the percentage
// byte at 12, the last of its 13 bytes.
const UINT32 kStatusCodeOffset = 8;
const UINT32 kPercentOffset = 12;

// Both staged addresses go to the trigger: the setting block first, then the image.
UINT32 Trigger32h(TELUX_CALL* Call) { return TeluxTrigger_32h(Call->StageAddress[0], Call->StageAddress[1]); }

VOID BuildSettingBlock(const NATIVE_ME_REQUEST* Request, UINT8* Block) {
  ZeroMem(Block, ME_SETTING_BLOCK_SIZE);
  CopyMem(Block, kRequestSignature, sizeof(kRequestSignature));
  UINT32 blockSize = ME_SETTING_BLOCK_SIZE;
  CopyMem(Block + kBlockSizeOffset, &blockSize, sizeof(blockSize));
  Block[kCommandOffset] = Request->Command;
  // Telux_32h reads this field back to decide how many image bytes to stage.
  CopyMem(Block + kImageSizeOffset, &Request->ImageSize, sizeof(Request->ImageSize));
  if (Request->OemId != NULL) {
    CopyMem(Block + kOemIdOffset, Request->OemId, ME_OEM_ID_SIZE);
  }
  if (Request->SecondField != NULL) {
    CopyMem(Block + kSecondFieldOffset, Request->SecondField, ME_OEM_ID_SIZE);
  }
}
}  // namespace

BOOLEAN Telux_32h(const UINT8* SettingBlock, const UINT8* Image, UINT8* Status, UINT8* Answer) {
  const CHAR16* name = u"Telux_32h";
  TraceEnter(name);
  // The image length is taken from the block itself, so the bytes staged match the size the BIOS
  // is told. The ternary keeps a NULL block from being read before the check below rejects it.
  UINT32 imageSize = SettingBlock != NULL ? ReadLe32(SettingBlock + kImageSizeOffset) : 0;
  if (SettingBlock == NULL || Status == NULL || Answer == NULL || (imageSize != 0 && Image == NULL)) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  DebugMessage(4, u"===== Setting Structure =====\r\n");
  DumpHex(SettingBlock, ME_SETTING_BLOCK_SIZE);
  if (imageSize != 0) {
    DebugMessage(4, u"===== ME Data =====\r\n");
    DumpHex(Image, imageSize < kImageDumpLength ? imageSize : kImageDumpLength);
  }
  TELUX_CALL call = {};
  call.Name = name;
  call.SubFunction = 0x32;
  call.Flags = TELUX_CALL_DISPLAY | TELUX_CALL_NO_ENTRY_TRACE;
  // The 48-byte block goes out, and only its first 13 bytes are copied back into Answer.
  call.Stage[0] = {SettingBlock, ME_SETTING_BLOCK_SIZE, ME_SETTING_BLOCK_SIZE, Answer, ME_ANSWER_SIZE};
  call.Stage[1] = {Image, imageSize, imageSize, NULL, 0};
  call.Trigger = Trigger32h;
  BOOLEAN ok = TeluxStandardCall(&call);
  *Status = call.Status;
  if (!ok) {
    DebugMessage(4, u"TELUX 32h failed. (0x%x)\r\n", (UINT32)call.Status);
    return FALSE;
  }
  DebugMessage(4, u"===== Result Structure =====\r\n");
  DumpHex(Answer, ME_ANSWER_SIZE);
  return TRUE;
}

BOOLEAN FuncUpdateNativeMe(const NATIVE_ME_REQUEST* Request, NATIVE_ME_RESULT* Result) {
  const CHAR16* name = u"FuncUpdateNativeMe";
  TraceEnter(name);
  if (Request == NULL || Result == NULL) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  if (Request->ImageSize != 0 && Request->Image == NULL) {
    TraceExit(name, u"ME buffer must not be NULL");
    return FALSE;
  }
  UINT8 block[ME_SETTING_BLOCK_SIZE];
  BuildSettingBlock(Request, block);
  UINT8 answer[ME_ANSWER_SIZE] = {};
  UINT8 status = TELUX_STATUS_NOT_CALLED;
  if (!Telux_32h(block, Request->Image, &status, answer)) {
    TraceExit(name, u"TELUX 32h failed");
    return FALSE;
  }
  if (CompareMem(answer, kAnswerSignature, sizeof(kAnswerSignature)) != 0) {
    TraceExit(name, u"Output structure signature incorrect");
    return FALSE;
  }
  Result->Status = status;
  // Result is filled only once the signature matches. A non-zero status code is still stored
  // before the call fails, and code 5 prints as 0x0005 (5).
  Result->BiosStatusCode = ReadLe32(answer + kStatusCodeOffset);
  Result->Percent = answer[kPercentOffset];
  if (Result->BiosStatusCode != 0) {
    Print(u"\r\nError: Update Intel native ME failed!\r\nBIOS return status code 0x%04x (%d).\r\n",
          Result->BiosStatusCode, Result->BiosStatusCode);
    TraceExit(name, u"BIOS return status code not success");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}
