// OEM/ODM customisation: the keywords of the run told to the BIOS (19h)
// and the announcements before and after flashing (1Ah).
#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "driver/cmdline/Options.h"
#include "driver/core/Debug.h"
#include "driver/core/Payloads.h"
#include "driver/policy/Permission.h"
#include "driver/smi/Transport.h"

// Holds the last 19h block and its parsed answer strings; ResetPermission value-initialises every
// field back to zero.
PERMISSION_STATE gPermission;

namespace {
const CHAR8 kEcKeyword[] = "ECCMD";
const CHAR8 kMfgKeyword[] = "MFG";
// A BIOS without 1Ah answers "not supported"; the update goes on.
const UINT8 kNotSupported = 0xEF;

UINT32 Trigger19h(TELUX_CALL* Call) { return TeluxTrigger_19h(Call->StageAddress[0]); }
// 1Ah stages no buffer: the action and status bytes go to the trigger as its two arguments.
UINT32 Trigger1Ah(TELUX_CALL* Call) { return TeluxTrigger_1Ah((UINT8)Call->Arg[0], (UINT8)Call->Arg[1]); }

// The text of a block: up to its first NUL, and never its last byte, which
// the list end may need.
UINTN BlockTextLength(const UINT8* Block) {
  // A block with no NUL in its first 255 bytes counts as 255 long, so index 255 stays free for the
  // list end.
  return AsciiStrnLenS((const CHAR8*)Block, CUSTOMIZATION_1_BLOCK_SIZE - 1);
}

BOOLEAN IsEcImageInvolved() {
  // Any one of the four EC options, or an EC image in the payload, is enough for the ECCMD
  // keyword.
  return GetOption(OptionEcbp) != 0 || GetOption(OptionEcb) != 0 || GetOption(OptionEc) != 0 ||
         GetOption(OptionEcp) != 0 || IsEcImagePresent();
}
}  // namespace

VOID ResetPermission() { gPermission = PERMISSION_STATE{}; }

BOOLEAN AppendCustomization1Keyword(UINT8* Block, const CHAR8* Keyword) {
  UINTN used = BlockTextLength(Block);
  UINTN length = AsciiStrLen(Keyword);
  // The keyword, its "#" and the list end after them.
  if (used + length + 1 >= CUSTOMIZATION_1_BLOCK_SIZE) {
    DebugMessage(4, u"19h: no room for keyword %a\r\n", Keyword);
    return FALSE;
  }
  for (UINTN i = 0; i < length; i++) {
    Block[used + i] = (UINT8)AsciiCharToUpper(Keyword[i]);
  }
  Block[used + length] = CUSTOMIZATION_1_SEPARATOR;
  // The NUL lets the next append or the close find the end of the text.
  Block[used + length + 1] = 0;
  return TRUE;
}

VOID CloseCustomization1Block(UINT8* Block) {
  UINTN length = BlockTextLength(Block);
  // Empty text keeps byte 0 as an empty string, and the list end goes to byte 1.
  if (length == 0) {
    length = 1;
  }
  for (UINTN i = 0; i < length; i++) {
    if (Block[i] == CUSTOMIZATION_1_SEPARATOR) {
      Block[i] = 0;
    }
  }
  // "A#B#" has length 4 and becomes "A", NUL, "B", NUL, 0xFF. Length is at most 255, so this stays
  // inside the block.
  Block[length] = CUSTOMIZATION_1_LIST_END;
}

UINT32 ReadCustomization1Answer(const UINT8* Block) {
  gPermission.AnswerCount = 0;
  ZeroMem(gPermission.Answers, sizeof(gPermission.Answers));
  UINTN start = 0;
  // Reading stops at the first 0xFF or after 256 bytes; only strings ended by a NUL are taken, so
  // text after the last NUL is dropped.
  for (UINTN i = 0; i < CUSTOMIZATION_1_BLOCK_SIZE && Block[i] != CUSTOMIZATION_1_LIST_END; i++) {
    if (Block[i] != 0) {
      continue;
    }
    // Past 128 strings the rest are skipped, but start still moves on.
    if (gPermission.AnswerCount < CUSTOMIZATION_1_SLOTS) {
      UINTN length = i - start;
      // A 40-character string keeps its first 31; the slot was zeroed, so its terminator is
      // already in place.
      if (length > CUSTOMIZATION_1_SLOT_SIZE - 1) {
        length = CUSTOMIZATION_1_SLOT_SIZE - 1;
      }
      CopyMem(gPermission.Answers[gPermission.AnswerCount], Block + start, length);
      gPermission.AnswerCount++;
    }
    start = i + 1;
  }
  return gPermission.AnswerCount;
}

BOOLEAN Telux_19h(UINT8* Block) {
  if (Block != NULL) {
    DebugMessage(4, u"===== 19h Input String =====\r\n");
    // The full 256-byte request is dumped, but only the first 32 bytes of the answer are.
    DumpHex(Block, CUSTOMIZATION_1_BLOCK_SIZE);
  }
  TELUX_CALL call = {};
  call.Name = u"Telux_19h";
  call.SubFunction = 0x19;
  call.Stage[0] = {Block, CUSTOMIZATION_1_BLOCK_SIZE, CUSTOMIZATION_1_BLOCK_SIZE, Block,
                   CUSTOMIZATION_1_BLOCK_SIZE};
  call.Trigger = Trigger19h;
  BOOLEAN ok = TeluxStandardCall(&call);
  // No answer is dumped when the call never reached the BIOS.
  if (Block != NULL && call.Status != TELUX_STATUS_NOT_CALLED) {
    DebugMessage(4, u"===== 19h Output String =====\r\n");
    DumpHex(Block, CUSTOMIZATION_1_OUTPUT_DUMP);
  }
  return ok;
}

BOOLEAN OemOdmCustomization1() {
  const CHAR16* name = u"OemOdmCustomization1";
  TraceEnter(name);
  UINT8* block = gPermission.Customization1;
  // Zeroing makes the copied parameters NUL-terminated, since the copy is capped at 255 bytes.
  ZeroMem(block, CUSTOMIZATION_1_BLOCK_SIZE);
  CopyMem(block, gOptions.OemParameterList, AsciiStrnLenS(gOptions.OemParameterList, CUSTOMIZATION_1_BLOCK_SIZE - 1));
  if (IsEcImageInvolved()) {
    AppendCustomization1Keyword(block, kEcKeyword);
  }
  if (GetOption(OptionMfg) != 0) {
    AppendCustomization1Keyword(block, kMfgKeyword);
  }
  // The close must come after every append: once "#" has become NUL, BlockTextLength would stop at
  // the first keyword.
  CloseCustomization1Block(block);
  if (!Telux_19h(block)) {
    TraceExit(name, u"BIOS return not success");
    return FALSE;
  }
  // The BIOS answer has overwritten the request in the same block.
  UINT32 count = ReadCustomization1Answer(block);
  DebugMessage(4, u"OEM/ODM customization-1 (19h)\r\n-----+-----------------\r\n");
  for (UINT32 i = 0; i < count; i++) {
    DebugMessage(4, u"      %a\r\n", gPermission.Answers[i]);
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN Telux_1Ah(const UINT8* Request, UINT8* BiosStatus) {
  TELUX_CALL call = {};
  call.Name = u"Telux_1Ah";
  call.SubFunction = 0x1A;
  call.Trigger = Trigger1Ah;
  if (Request == NULL) {
    TraceEnter(call.Name);
    TraceExit(call.Name, u"Input buffer is NULL");
    return FALSE;
  }
  // Only the first two bytes of Request are sent.
  call.Arg[0] = Request[0];
  call.Arg[1] = Request[1];
  BOOLEAN ok = TeluxStandardCall(&call);
  // The status is passed back even when the call fails, so the caller can tell an EFh answer
  // apart.
  if (BiosStatus != NULL) {
    *BiosStatus = call.Status;
  }
  return ok;
}

BOOLEAN SMI_OemOdmCustom2(UINT8 Action, UINT8 Status) {
  const CHAR16* name = u"SMI_OemOdmCustom2";
  TraceEnter(name);
  DebugMessage(0, u" Action %d\r\n Status %d\r\n", (UINT32)Action, (UINT32)Status);
  const UINT8 request[2] = {Action, Status};
  // Telux_1Ah overwrites this with the call's status before the test below reads it.
  UINT8 biosStatus = TELUX_STATUS_NOT_CALLED;
  // A failed call whose status is EFh still falls through to success.
  if (!Telux_1Ah(request, &biosStatus) && biosStatus != kNotSupported) {
    TraceExit(name, u"TELUX fail");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}
