// 11h: model name and version, and the BIOS control switches.
#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/smi/Platform.h"
#include "driver/smi/Transport.h"

namespace {
// The tag's 8 bytes are followed by the request size as a 4-byte value.
const CHAR8 kBufferTag[] = "$BUFFER_";
const UINT32 kBufferTagLength = 8;
// The model version fills the answer from byte 64 to its end, 256 bytes, and the name takes the
// first 64 bytes.
const UINT32 kModelVersionAnswerOffset = 64;
const UINT32 kModelVersionAnswerBytes = PLATFORM_INFO_ANSWER_SIZE - kModelVersionAnswerOffset;
const CHAR16 kNotAvailable[] = u"N/A";

UINT32 Trigger11h(TELUX_CALL* Call) {
  return TeluxTrigger_11h(Call->StageAddress[0], Call->StageAddress[1], &Call->Output);
}

// Returns bit number Bit of Value as 0 or 1.
UINT8 Bit(UINT8 Value, UINT8 Bit) { return (UINT8)((Value >> Bit) & 1); }

// Copies Bytes of CHAR16 text to At; an empty one becomes "N/A".
VOID PutModelText(UINT8* At, const UINT8* Text, UINT32 Bytes) {
  CopyMem(At, Text, Bytes);
  // Emptiness is judged by the first CHAR16 only. "N/A" and its terminator overwrite the start,
  // and the rest stays as copied.
  if (At[0] == 0 && At[1] == 0) {
    CopyMem(At, kNotAvailable, sizeof(kNotAvailable));
  }
}

VOID ShowSwitches(const UINT8* Switches) {
  DebugMessage(4, u" (11h) BIOS control switch setting\r\n---------------------------+-------\r\n");
  DebugMessage(4, u"          Check Model Name | %d\r\n", (UINT32)Switches[SWITCH_CHECK_MODEL_NAME]);
  DebugMessage(4, u"       Check Model Version | %d\r\n", (UINT32)Switches[SWITCH_CHECK_MODEL_VERSION]);
  DebugMessage(4, u" Allow Same Version Update | %d\r\n", (UINT32)Switches[SWITCH_ALLOW_SAME_VERSION]);
  DebugMessage(4, u"      Verify File Checksum | %d\r\n", (UINT32)Switches[SWITCH_VERIFY_FILE_CHECKSUM]);
  DebugMessage(4, u"        Display Model Name | %d\r\n", (UINT32)Switches[SWITCH_DISPLAY_MODEL_NAME]);
  DebugMessage(4, u"     Display Model Version | %d\r\n", (UINT32)Switches[SWITCH_DISPLAY_MODEL_VERSION]);
  DebugMessage(4, u"      Compare Before Write | %d\r\n", (UINT32)Switches[SWITCH_COMPARE_BEFORE_WRITE]);
  DebugMessage(4, u"         Allow ALP Command | %d\r\n", (UINT32)Switches[SWITCH_ALLOW_ALP_COMMAND]);
}
}  // namespace

// Refuses buffers under 12 bytes. Only the tag and Size are written, e.g. Size 4096 stores 0x1000
// after the tag; the remaining bytes keep what the caller put there.
BOOLEAN Prepare11hInputStructure(UINT8* Request, UINT32 Size) {
  if (Request == NULL || Size < kBufferTagLength + sizeof(UINT32)) {
    return FALSE;
  }
  CopyMem(Request, kBufferTag, kBufferTagLength);
  CopyMem(Request + kBufferTagLength, &Size, sizeof(Size));
  return TRUE;
}

// Stage 0 is the 320-byte answer and stage 1 the 4096-byte request; both are sent and read back.
// The trigger gets both stage addresses and writes the extended switches into call.Output.
BOOLEAN Telux_11h(UINT8* Request, TELUX_11H_RESULT* Result) {
  UINT8* answer = Result != NULL ? Result->Answer : NULL;
  TELUX_CALL call = {};
  call.Name = u"Telux_11h";
  call.SubFunction = 0x11;
  call.Stage[0] = {answer, PLATFORM_INFO_ANSWER_SIZE, PLATFORM_INFO_ANSWER_SIZE, answer, PLATFORM_INFO_ANSWER_SIZE};
  call.Stage[1] = {Request, PLATFORM_INFO_REQUEST_SIZE, PLATFORM_INFO_REQUEST_SIZE, Request,
                   PLATFORM_INFO_REQUEST_SIZE};
  call.Trigger = Trigger11h;
  if (!TeluxStandardCall(&call)) {
    return FALSE;
  }
  DebugMessage(4, u"===== Platform Info =====\r\n");
  DumpHex(answer, PLATFORM_INFO_ANSWER_SIZE);
  DebugMessage(4, u"BIOS switch: 0x%02X\r\n", (UINT32)(UINT8)(call.Result >> 8));
  DebugMessage(4, u"Extend switch: 0x%08X\r\n", call.Output);
  // The low byte of the call result is the status and byte 1 holds the BIOS switch bits.
  Result->Status = (UINT8)call.Result;
  Result->Switch = (UINT8)(call.Result >> 8);
  Result->ExtendSwitch = call.Output;
  return TRUE;
}

BOOLEAN Process11hOutputData(const TELUX_11H_RESULT* Result, UINT8* PlatformInfo, UINT8* Switches) {
  if (Result == NULL || PlatformInfo == NULL || Switches == NULL) {
    return FALSE;
  }
  PutModelText(PlatformInfo, Result->Answer, PLATFORM_INFO_NAME_BYTES);
  PutModelText(PlatformInfo + PLATFORM_INFO_VERSION_OFFSET, Result->Answer + kModelVersionAnswerOffset,
               kModelVersionAnswerBytes);
  // Bits 0-3 enable their checks directly. Bits 4-6 are inverted, so a set bit hides the name or
  // version or turns off compare. ALP needs both bit 7 and bit 0 of ExtendSwitch. For example,
  // 0x83 with ExtendSwitch 0 gives name and version checks 1, both displays 1, compare 1, same
  // version 0, checksum 0 and ALP 0.
  UINT8 bios = Result->Switch;
  Switches[SWITCH_CHECK_MODEL_NAME] = Bit(bios, 0);
  Switches[SWITCH_CHECK_MODEL_VERSION] = Bit(bios, 1);
  Switches[SWITCH_DISPLAY_MODEL_NAME] = (UINT8)!Bit(bios, 4);
  Switches[SWITCH_DISPLAY_MODEL_VERSION] = (UINT8)!Bit(bios, 5);
  Switches[SWITCH_ALLOW_SAME_VERSION] = Bit(bios, 2);
  Switches[SWITCH_COMPARE_BEFORE_WRITE] = (UINT8)!Bit(bios, 6);
  Switches[SWITCH_VERIFY_FILE_CHECKSUM] = Bit(bios, 3);
  Switches[SWITCH_ALLOW_ALP_COMMAND] = (UINT8)(Bit(bios, 7) & (Result->ExtendSwitch & 1));
  ShowSwitches(Switches);
  return TRUE;
}

BOOLEAN FuncGetPlatformInfo(UINT8* PlatformInfo) {
  TraceEnter(u"FuncGetPlatformInfo");
  UINT8* request = (UINT8*)AllocateZeroPool(PLATFORM_INFO_REQUEST_SIZE);
  if (request == NULL) {
    TraceExit(u"FuncGetPlatformInfo", u"Allocate Memory Fail");
    return FALSE;
  }
  // The request comes from AllocateZeroPool, so everything past the 12 header bytes is zero.
  Prepare11hInputStructure(request, PLATFORM_INFO_REQUEST_SIZE);
  TELUX_11H_RESULT result = {};
  if (!Telux_11h(request, &result)) {
    FreePool(request);
    TraceExit(u"FuncGetPlatformInfo", u"TELUX failed");
    return FALSE;
  }
  // Results go into gPlatform first, so DataGetPlatformInfo and the switch readers see them
  // afterwards.
  Process11hOutputData(&result, gPlatform.PlatformInfo, gPlatform.Switches);
  FreePool(request);
  BOOLEAN ok = DataGetPlatformInfo(PlatformInfo);
  TraceExit(u"FuncGetPlatformInfo", NULL);
  return ok;
}

BOOLEAN DataGetPlatformInfo(UINT8* PlatformInfo) {
  if (PlatformInfo == NULL) {
    return FALSE;
  }
  CopyMem(PlatformInfo, gPlatform.PlatformInfo, PLATFORM_INFO_SIZE);
  return TRUE;
}

// PlatformInfoAsked is set before the query, so a failed 11h is not repeated. Later calls copy the
// still-zero gPlatform.PlatformInfo and return TRUE.
BOOLEAN SMI_GetPlatformInfo(UINT8* PlatformInfo) {
  if (gPlatform.PlatformInfoAsked) {
    return DataGetPlatformInfo(PlatformInfo);
  }
  gPlatform.PlatformInfoAsked = TRUE;
  return FuncGetPlatformInfo(PlatformInfo);
}

// Each buffer must hold PLATFORM_INFO_TEXT_CHARS + 1 CHAR16s. If the query fails, platform stays
// zero and both texts come out empty.
VOID GetPlatformIdentityTexts(CHAR16* ModelName, CHAR16* Version) {
  UINT8 platform[PLATFORM_INFO_SIZE] = {};
  SMI_GetPlatformInfo(platform);
  StrnCpyS(ModelName, PLATFORM_INFO_TEXT_CHARS + 1, (const CHAR16*)platform, PLATFORM_INFO_TEXT_CHARS);
  StrnCpyS(Version, PLATFORM_INFO_TEXT_CHARS + 1, (const CHAR16*)(platform + PLATFORM_INFO_VERSION_OFFSET),
           PLATFORM_INFO_TEXT_CHARS);
}

VOID GetBiosControlSwitches(UINT8* Switches) {
  if (Switches != NULL) {
    CopyMem(Switches, gPlatform.Switches, BIOS_CONTROL_SWITCHES);
  }
}

// Switches stay zero until 11h is answered, so ALP is refused before then.
UINT8 IsAlpAllowedByBios() { return gPlatform.Switches[SWITCH_ALLOW_ALP_COMMAND]; }

// Returns 1 when the compare switch is 0, which is the case when BIOS bit 6 is set and also before
// any 11h answer.
UINT8 IsCompareDisabledByBios() { return gPlatform.Switches[SWITCH_COMPARE_BEFORE_WRITE] == 0 ? 1 : 0; }
