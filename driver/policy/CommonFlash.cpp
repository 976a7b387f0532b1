// CommonFlash (44h): the request, the switch list and the exchange.
#include "driver/policy/CommonFlash.h"

#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/policy/IdentityTexts.h"
#include "driver/policy/Power.h"
#include "driver/smi/Platform.h"
#include "driver/smi/Transport.h"

COMMON_FLASH_STATE gCommonFlash;

namespace {
// Hands the trigger the switch list's stage address first and the request's second.
UINT32 Trigger44h(TELUX_CALL* Call) { return TeluxTrigger_44h(Call->StageAddress[1], Call->StageAddress[0]); }

// Used counts the bytes written so far from the start of Request; the next item begins there.
struct REQUEST_WRITER {
  UINT8* Request;
  UINTN Used;
};

// One item: its tag, Length value bytes and the item end. Every item of
// the request is bounded so that all of them fit together.
VOID PutItem(REQUEST_WRITER* Writer, UINT8 Tag, const UINT8* Value, UINTN Length) {
  // An item takes its tag, Length value bytes and the end byte, hence the 2. One that does not fit
  // is dropped whole, and a later, smaller item may still fit: with Used 1020, a 3-byte value
  // needs 1025 bytes and is skipped.
  if (Writer->Used + Length + 2 > COMMON_FLASH_REQUEST_SIZE) {
    return;
  }
  UINT8* at = Writer->Request + Writer->Used;
  at[0] = Tag;
  CopyMem(at + 1, Value, Length);
  at[1 + Length] = COMMON_FLASH_ITEM_END;
  Writer->Used += Length + 2;
}

VOID PutByte(REQUEST_WRITER* Writer, UINT8 Tag, UINT8 Value) { PutItem(Writer, Tag, &Value, 1); }

// A CHAR16 text as ASCII, at most MaxChars characters, up to its first NUL.
VOID PutText(REQUEST_WRITER* Writer, UINT8 Tag, const CHAR16* Text, UINTN MaxChars) {
  // Sized for the longest text limit, and the loop also stops at sizeof(ascii), so no MaxChars can
  // overrun it.
  UINT8 ascii[COMMON_FLASH_NEW_VERSION_MAX];
  UINTN length = 0;
  // A NULL text still writes an item, holding only its tag and end byte; each character keeps only
  // its low byte.
  while (Text != NULL && length < MaxChars && length < sizeof(ascii) && Text[length] != 0) {
    ascii[length] = (UINT8)Text[length];
    length++;
  }
  PutItem(Writer, Tag, ascii, length);
}

BOOLEAN IsSwitchBlank(CHAR8 Char) { return Char == ' ' || Char == '\t'; }
}  // namespace

VOID ResetCommonFlash() { gCommonFlash = COMMON_FLASH_STATE{}; }

BOOLEAN BuildCommonFlashRequest(UINT8* Request) {
  if (Request == NULL) {
    return FALSE;
  }
  // Bytes after the last item stay zero.
  ZeroMem(Request, COMMON_FLASH_REQUEST_SIZE);
  REQUEST_WRITER writer = {Request, 0};
  UINT8 power[POWER_STATUS_SIZE] = {};
  GetPowerStatus(power);
  // The battery counts as present only for the value 1; without it the life item is sent as 0.
  BOOLEAN batteryPresent = power[POWER_BATTERY_PRESENT] == 1;
  PutByte(&writer, COMMON_FLASH_TAG_AC, power[POWER_AC_PLUGGED] == 1 ? 1 : 0);
  PutByte(&writer, COMMON_FLASH_TAG_BATTERY_PRESENT, batteryPresent ? 1 : 0);
  PutByte(&writer, COMMON_FLASH_TAG_BATTERY_LIFE, batteryPresent ? power[POWER_BATTERY_LIFE] : 0);

  IDENTITY_TEXTS texts;
  ReadIdentities(&texts);
  // The three power items take 9 bytes and the four texts at most 102 + 102 + 302 + 302, so the
  // request needs at most 817 of its 1024 bytes and no item is dropped.
  PutText(&writer, COMMON_FLASH_TAG_CURRENT_VERSION, texts.CurrentVersion, COMMON_FLASH_CURRENT_VERSION_MAX);
  PutText(&writer, COMMON_FLASH_TAG_NEW_MODEL_NAME, texts.NewModel, COMMON_FLASH_NEW_MODEL_NAME_MAX);
  PutText(&writer, COMMON_FLASH_TAG_CURRENT_MODEL_NAME, texts.CurrentModel, COMMON_FLASH_CURRENT_MODEL_NAME_MAX);
  PutText(&writer, COMMON_FLASH_TAG_NEW_VERSION, texts.NewVersion, COMMON_FLASH_NEW_VERSION_MAX);
  return TRUE;
}

BOOLEAN BuildCommonFlashSwitchList(const CHAR8* SwitchString, UINT8* List, UINT32 Capacity, UINT32* Length) {
  if (SwitchString == NULL || List == NULL || Length == NULL) {
    return FALSE;
  }
  UINT32 used = 0;
  BOOLEAN inWord = FALSE;
  // Each blank ends a word with a NUL only when a word is open, so runs of blanks add nothing. For
  // "a  bc" the list is a, 0, b, c, 0, 0xFF: 6 bytes.
  for (const CHAR8* c = SwitchString; *c != 0; c++) {
    if (IsSwitchBlank(*c)) {
      if (inWord) {
        if (used >= Capacity) {
          return FALSE;
        }
        List[used++] = 0;
        inWord = FALSE;
      }
      continue;
    }
    if (used >= Capacity) {
      return FALSE;
    }
    List[used++] = (UINT8)*c;
    inWord = TRUE;
  }
  // The last word's NUL and the list end.
  UINT32 closing = inWord ? 2 : 1;
  // The closing bytes are checked together before either is written, so a failure leaves no
  // half-closed list.
  if (used + closing > Capacity) {
    return FALSE;
  }
  if (inWord) {
    List[used++] = 0;
  }
  List[used++] = COMMON_FLASH_SWITCH_LIST_END;
  *Length = used;
  return TRUE;
}

BOOLEAN Telux_44h(const UINT8* Request, const UINT8* SwitchList, UINT32 ListLength, COMMON_FLASH_ANSWER* Answer) {
  TELUX_CALL call = {};
  call.Name = u"Telux_44h";
  call.SubFunction = 0x44;
  call.Stage[0] = {Request, COMMON_FLASH_REQUEST_SIZE, COMMON_FLASH_REQUEST_SIZE, NULL, 0};
  // The BIOS answers over the list's first bytes, so the buffer it sees
  // holds the answer even for a short list.
  UINT32 seen = ListLength > COMMON_FLASH_ANSWER_SIZE ? ListLength : COMMON_FLASH_ANSWER_SIZE;
  call.Stage[1] = {SwitchList, ListLength, seen, Answer, COMMON_FLASH_ANSWER_SIZE};
  if (SwitchList == NULL) {
    call.Stage[1].SourceLength = 1;  // a missing list is a missing buffer
  }
  call.Trigger = Trigger44h;
  return TeluxStandardCall(&call);
}

BOOLEAN CommonFlashCheck() {
  const CHAR16* name = u"CommonFlashCheck";
  TraceEnter(name);
  const CHAR8* switches = gSettings.CommonFlash.SwitchString;
  // The text length plus 2 is the most the list can need: "ab" gives a, b, 0, 0xFF, 4 bytes.
  UINT32 capacity = (UINT32)AsciiStrnLenS(switches, INI_TEXT_SIZE) + 2;
  UINT8* list = (UINT8*)AllocateZeroPool(capacity);
  if (list == NULL) {
    TraceExit(name, u"Allocate memory failed");
    return FALSE;
  }
  UINT8 request[COMMON_FLASH_REQUEST_SIZE];
  BuildCommonFlashRequest(request);
  UINT32 length = 0;
  // The list's used length is not passed on: the BIOS is given the whole allocation, whose bytes
  // past the 0xFF end stay zero from AllocateZeroPool.
  BuildCommonFlashSwitchList(switches, list, capacity, &length);
  COMMON_FLASH_ANSWER answer = {};
  BOOLEAN answered = Telux_44h(request, list, capacity, &answer);
  // The answer has already been copied into the local structure, so the list can go before the
  // outcome is looked at.
  FreePool(list);
  if (!answered) {
    // Nothing is taken over: the flows go on under their own policies.
    TraceExit(name, u"BIOS return not success");
    return TRUE;
  }
  // The state is written only after a successful exchange; Permit holds only for the value 1.
  gCommonFlash.TakenOver = TRUE;
  gCommonFlash.Permit = answer.Permit == 1;
  gCommonFlash.MessageNumber = answer.MessageNumber;
  gCommonFlash.Action = answer.Action;
  DebugMessage(4,
               u" Telux 44h Status\r\n ---------+--------\r\n    permit  %d\r\n  message#  0x%X\r\n"
               u"    action  %d\r\n",
               (UINT32)answer.Permit, (UINT32)answer.MessageNumber, (UINT32)answer.Action);
  TraceExit(name, NULL);
  return TRUE;
}
