/*
 * Answers the 19h, 1Ah, 44h and 45h permission sub-functions, which
 * SimBiosRegisterPermissionHandlers installs. Each handler first checks the profile's lacks bits,
 * then maps the caller's buffers, logs what came in and answers from the profile's permissions.
 * WalkItems parses the tagged 44h request. The 44h handler uses it only to check the request's
 * form, while SimBiosCommonFlashItem uses it to pull out one item's value. 1Ah stores nothing, and
 * SimBiosCustomization2Requests later reads the accepted 1Ah calls back from the call log.
 */
#include "sim/bios/handlers/Permission.h"

#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "sim/bios/handlers/Reply.h"
#include "sim/bios/handlers/StandardHandlers.h"

namespace {

// Ends each tagged item and also ends the switch list.
const UINT8 kItemEnd = 0xFF;
const UINT8 kLastByteTag = 0x03;  // tags 01h-03h carry one byte
// Shared by the registration and the log search in SimBiosCustomization2Requests, so both use the
// same sub-function number.
const UINT8 kCustomization2 = 0x1A;
const CHAR8 kConditionalRequest[] = "$CHKCNDI";
const UINT32 kSignatureSize = 8;
// Format bytes 0 to 3 are accepted; 4 or above makes the 45h request malformed.
const UINT8 kFormatLimit = 4;

// Offsets in the 45h block.
const UINT32 kConditionalSize = 8;
const UINT32 kConditionalType = 12;  // the permit in the answer
const UINT32 kConditionalFormat = 13;
// The 16-bit length of the data that follows the 16-byte header.
const UINT32 kConditionalLength = 14;

const SIM_BIOS_PERMISSIONS* Permissions(const SIM_BIOS_CALL* Call) { return &Call->Bios->Profile.Permissions; }

// TRUE when the profile lacks Bit. SimBiosRefuseLacking then sets the answer, so the handler just
// returns.
BOOLEAN Lacks(SIM_BIOS_CALL* Call, UINT32 Bit) { return SimBiosRefuseLacking(Call, Permissions(Call)->Lacks, Bit); }

// Walks the items of a 44h request; calls Visit for each. FALSE when the
// request is not a list of tagged items.
template <typename VISIT>
BOOLEAN WalkItems(const UINT8* Request, UINT32 Length, VISIT Visit) {
  UINT32 at = 0;
  // Reaching Length, or a zero byte where a tag would start, ends the walk. This is why zeros
  // after the last item are allowed.
  while (at < Length && Request[at] != 0) {
    UINT8 tag = Request[at];
    if (tag > SIM_BIOS_COMMON_FLASH_LAST_TAG) {
      return FALSE;
    }
    UINT32 end = at + 1;
    // Tags 01h-03h have exactly one value byte, so that byte may itself be FFh. Longer tags scan
    // to the first FFh; for example, 05 41 42 FF gives tag 05h with the value "AB".
    if (tag <= kLastByteTag) {
      end = at + 2;
    } else {
      while (end < Length && Request[end] != kItemEnd) {
        end++;
      }
    }
    // Fails when the end marker would lie at or past Length, or when a one-byte item is not
    // followed by FFh.
    if (end >= Length || Request[end] != kItemEnd) {
      return FALSE;
    }
    // When Visit returns TRUE the walk stops at once and counts as well formed, so bytes after a
    // matching item are never checked.
    if (Visit(tag, Request + at + 1, end - at - 1)) {
      return TRUE;
    }
    at = end + 1;
  }
  return TRUE;
}

// The switch list up to and including its end, or the whole window.
UINT32 SwitchListLength(const UINT8* List) {
  for (UINT32 i = 0; i < SIM_BIOS_COMMON_FLASH_LIST_WINDOW; i++) {
    // The returned length includes the FFh. With no FFh in the window, the whole window is used.
    if (List[i] == kItemEnd) {
      return i + 1;
    }
  }
  return SIM_BIOS_COMMON_FLASH_LIST_WINDOW;
}

BOOLEAN IsRefused(const SIM_BIOS_PERMISSIONS* Permissions, const UINT8* Data, UINT32 Length) {
  // An empty refused text refuses nothing. A match must be the whole data: with refused text
  // "ABC", data "ABCD" of length 4 is not refused.
  UINTN refused = AsciiStrnLenS(Permissions->ConditionalRefused, SIM_BIOS_CONDITIONAL_TEXT_SIZE);
  return refused != 0 && refused == Length && CompareMem(Data, Permissions->ConditionalRefused, Length) == 0;
}

}  // namespace

VOID SimBiosHandleCustomization1(SIM_BIOS_CALL* Call) {
  if (Lacks(Call, SIM_BIOS_LACKS_CUSTOMIZATION_1)) {
    return;
  }
  // Only CL = 1 is accepted; the upper bytes of ECX are ignored.
  if ((UINT8)Call->In.Ecx != 1) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  SIM_BIOS_BUFFER block = {SIM_BIOS_STAGED_EDI, SIM_BIOS_CUSTOMIZATION_BLOCK_SIZE, NULL};
  if (!SimBiosMapBuffers(Call, &block, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &block, SIM_BIOS_STAGED_IN);
  const SIM_BIOS_PERMISSIONS* answer = Permissions(Call);
  // With no configured answer the caller's block goes back unchanged. Otherwise the block is
  // zeroed so bytes past Customization1Length read as 0.
  if (answer->Customization1Length != 0) {
    ZeroMem(block.Bytes, block.Length);
    CopyMem(block.Bytes, answer->Customization1, answer->Customization1Length);
  }
  SimBiosLogBuffer(Call, &block, SIM_BIOS_STAGED_OUT);
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}

VOID SimBiosHandleCustomization2(SIM_BIOS_CALL* Call) {
  if (Lacks(Call, SIM_BIOS_LACKS_CUSTOMIZATION_2)) {
    return;
  }
  UINT8 action = (UINT8)Call->In.Ecx;
  UINT8 status = (UINT8)(Call->In.Ecx >> 8);
  // Before flashing with status 0; after it with success (1) or failure (2).
  BOOLEAN known = (action == 1 && status == 0) || (action == 2 && (status == 1 || status == 2));
  SimBiosSetStatus(Call, known ? SIM_BIOS_STATUS_SUCCESS : SIM_BIOS_STATUS_NOT_SUPPORTED);
}

VOID SimBiosHandleCommonFlash(SIM_BIOS_CALL* Call) {
  if (Lacks(Call, SIM_BIOS_LACKS_COMMON_FLASH)) {
    return;
  }
  SIM_BIOS_BUFFER buffers[] = {
      {SIM_BIOS_STAGED_ESI, SIM_BIOS_COMMON_FLASH_REQUEST_SIZE, NULL},
      {SIM_BIOS_STAGED_EDI, SIM_BIOS_COMMON_FLASH_LIST_WINDOW, NULL},
  };
  if (!SimBiosMapBuffers(Call, buffers, 2, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &buffers[0], SIM_BIOS_STAGED_IN);
  UINT8* list = buffers[1].Bytes;
  SimBiosLogStaged(Call, SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_EDI, list, SwitchListLength(list));
  // The visitor never stops the walk, so every item is checked; only the request's form matters
  // here.
  if (!WalkItems(buffers[0].Bytes, buffers[0].Length, [](UINT8, const UINT8*, UINT32) { return FALSE; })) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  const SIM_BIOS_PERMISSIONS* answer = Permissions(Call);
  // The 6-byte answer (permit, message, action as 16-bit words) overwrites the start of the switch
  // list.
  SimBiosPut16(list, answer->CommonFlashPermit);
  SimBiosPut16(list + 2, answer->CommonFlashMessage);
  SimBiosPut16(list + 4, answer->CommonFlashAction);
  SimBiosLogStaged(Call, SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_EDI, list, SIM_BIOS_COMMON_FLASH_ANSWER_SIZE);
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}

VOID SimBiosHandleConditionalData(SIM_BIOS_CALL* Call) {
  if (Lacks(Call, SIM_BIOS_LACKS_CONDITIONAL)) {
    return;
  }
  SIM_BIOS_BUFFER block = {SIM_BIOS_STAGED_ECX, SIM_BIOS_CONDITIONAL_BLOCK_SIZE, NULL};
  if (!SimBiosMapBuffers(Call, &block, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  UINT8* bytes = block.Bytes;
  UINT32 length = SimBiosGet16(bytes + kConditionalLength);
  UINT32 logged = SIM_BIOS_CONDITIONAL_HEADER_SIZE + length;
  // Clamped before any check, so a caller's oversized length still logs only bytes inside the
  // block.
  if (logged > block.Length) {
    logged = block.Length;
  }
  SimBiosLogStaged(Call, SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ECX, bytes, logged);
  // The size at offset 8 must equal header plus data. For example, length 10 needs size 26.
  if (CompareMem(bytes, kConditionalRequest, kSignatureSize) != 0 ||
      SimBiosGet32(bytes + kConditionalSize) != SIM_BIOS_CONDITIONAL_HEADER_SIZE + length ||
      bytes[kConditionalFormat] >= kFormatLimit || SIM_BIOS_CONDITIONAL_HEADER_SIZE + length > block.Length) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  const SIM_BIOS_PERMISSIONS* answer = Permissions(Call);
  UINT8 permit = answer->ConditionalPermit;
  // Refused data forces permit 0 whatever the profile's permit is.
  if (IsRefused(answer, bytes + SIM_BIOS_CONDITIONAL_HEADER_SIZE, length)) {
    permit = 0;
  }
  // The answer overwrites only the 16-byte header in place. The data after it is left as it was.
  CopyMem(bytes, answer->ConditionalSignature, kSignatureSize);
  SimBiosPut32(bytes + kConditionalSize, answer->ConditionalStructureSize);
  bytes[kConditionalType] = permit;
  SimBiosLogStaged(Call, SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_ECX, bytes, SIM_BIOS_CONDITIONAL_HEADER_SIZE);
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}

VOID SimBiosRegisterPermissionHandlers(SIM_BIOS* Bios) {
  SimBiosRegisterHandler(Bios, 0x19, SimBiosHandleCustomization1, NULL, 0);
  SimBiosRegisterHandler(Bios, kCustomization2, SimBiosHandleCustomization2, NULL, 0);
  SimBiosRegisterHandler(Bios, 0x44, SimBiosHandleCommonFlash, NULL, 0);
  SimBiosRegisterHandler(Bios, 0x45, SimBiosHandleConditionalData, NULL, 0);
}

UINT32 SimBiosCustomization2Requests(const SIM_BIOS* Bios, SIM_BIOS_CUSTOMIZATION_2* Requests, UINT32 Capacity) {
  UINT32 count = 0;
  UINTN cursor = 0;
  while (const SIM_BIOS_LOG_ENTRY* entry = SimBiosNextAccepted(Bios, kCustomization2, &cursor)) {
    // Entries past Capacity are counted but not stored, so a return above Capacity shows the list
    // was cut short.
    if (count < Capacity) {
      Requests[count].Action = (UINT8)entry->In.Ecx;
      Requests[count].Status = (UINT8)(entry->In.Ecx >> 8);
    }
    count++;
  }
  return count;
}

BOOLEAN SimBiosCommonFlashItem(const UINT8* Request, UINT32 Length, UINT8 Tag, const UINT8** Value,
                               UINT32* ValueLength) {
  BOOLEAN found = FALSE;
  // Value and ValueLength are written only on a match, and the walk stops at the first match.
  BOOLEAN wellFormed = WalkItems(Request, Length, [&](UINT8 ItemTag, const UINT8* ItemValue, UINT32 ItemLength) {
    if (ItemTag != Tag) {
      return FALSE;
    }
    *Value = ItemValue;
    *ValueLength = ItemLength;
    found = TRUE;
    return TRUE;
  });
  // A fault that comes before the match gives FALSE. A fault after the match is never reached.
  return wellFormed && found;
}
