// Conditional data (45h): one data item for the BIOS to permit or refuse.
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/policy/Permission.h"
#include "driver/smi/Transport.h"

namespace {
const CHAR8 kRequestSignature[] = {'$', 'C', 'H', 'K', 'C', 'N', 'D', 'I'};
const CHAR8 kAnswerSignature[] = {'$', 'C', 'H', 'K', 'C', 'N', 'D', 'O'};

// The 45h call stages no separate answer buffer: the first stage's address is the block itself, so
// the BIOS writes its answer over the request.
UINT32 Trigger45h(TELUX_CALL* Call) { return TeluxTrigger_45h(Call->StageAddress[0]); }
}  // namespace

BOOLEAN Telux_45h(UINT8* Block) {
  TELUX_CALL call = {};
  call.Name = u"Telux_45h";
  call.SubFunction = 0x45;
  // The whole 64 KiB block goes out and comes back in the same buffer, which is why the header is
  // read again after the call.
  call.Stage[0] = {Block, CONDITIONAL_DATA_BLOCK_SIZE, CONDITIONAL_DATA_BLOCK_SIZE, Block,
                   CONDITIONAL_DATA_BLOCK_SIZE};
  call.Trigger = Trigger45h;
  return TeluxStandardCall(&call);
}

BOOLEAN SMI_CheckConditionalData(UINT8 Type, UINT8 Format, UINT16 Length, const UINT8* Data, UINT8* Permit) {
  const CHAR16* name = u"SMI_CheckConditionalData";
  TraceEnter(name);
  if (Data == NULL || Permit == NULL) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  // Formats 0 to 3 pass; 4 and above are refused before anything is allocated.
  if (Format >= CONDITIONAL_DATA_FORMAT_LIMIT) {
    TraceExit(name, u"unsupport data format");
    return FALSE;
  }
  // The data must fit the block behind its header.
  if (Length > CONDITIONAL_DATA_MAX_LENGTH) {
    TraceExit(name, u"Data too long");
    return FALSE;
  }
  // Zeroed, so every byte after the data is zero when the BIOS reads the block.
  UINT8* block = (UINT8*)AllocateZeroPool(CONDITIONAL_DATA_BLOCK_SIZE);
  if (block == NULL) {
    TraceExit(name, u"Allocate memory failed");
    return FALSE;
  }
  CONDITIONAL_DATA_HEADER* header = (CONDITIONAL_DATA_HEADER*)block;
  CopyMem(header->Signature, kRequestSignature, sizeof(kRequestSignature));
  // A 7-byte version text gives Size 23. Length is at most 65520, so the sum fits both the block
  // and the UINT32.
  header->Size = (UINT32)Length + CONDITIONAL_DATA_HEADER_SIZE;
  header->Type = Type;
  header->Format = Format;
  header->Length = Length;
  CopyMem(block + CONDITIONAL_DATA_HEADER_SIZE, Data, Length);
  const CHAR16* reason = NULL;
  BOOLEAN ok = TRUE;
  if (!Telux_45h(block)) {
    // The caller's permit stays as it was: its initial value decides.
    reason = u"BIOS return not success";
  } else if (CompareMem(header->Signature, kAnswerSignature, sizeof(kAnswerSignature)) != 0) {
    reason = u"Signature not match";
    ok = FALSE;
  } else if (header->Size < CONDITIONAL_DATA_SMALLEST_ANSWER) {
    // The permit is the Type byte at offset 12, after the 8-byte signature and 4-byte size, so an
    // answer of fewer than 13 bytes cannot hold it.
    reason = u"Structure size error";
    ok = FALSE;
  } else {
    *Permit = header->Type;
  }
  // The header points into the block, so nothing is read from it after this.
  FreePool(block);
  TraceExit(name, reason);
  return ok;
}
