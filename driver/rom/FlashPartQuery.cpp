// 13h and the block-status map's view of the ROM layout.
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/core/DebugBlockMap.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RegionNames.h"
#include "driver/smi/Transport.h"

namespace {
// Gives the BIOS the two stage addresses that the transport filled in for Stage[0] and Stage[1].
UINT32 Trigger13h(TELUX_CALL* Call) { return TeluxTrigger_13h(Call->StageAddress[0], Call->StageAddress[1]); }

// The block map counts descriptor regions as present once the stored 17h current map has any
// entry.
BOOLEAN HasExternalRegions() { return GetExternalRegionCount() != 0; }

// The callbacks through which the block-status map reads the layout; they are installed only after
// a 13h succeeds, so they see a filled block table.
const BLOCK_MAP_PROVIDER kRomLayoutFacts = {
    GetBlockCount, GetRomBase,      GetBlockStatus, GetRegionTypeAt, HasExternalRegions, GetExternalRegionTypeAt,
    GetExternalRegionName,
};
}  // namespace

BOOLEAN Telux_13h(UINT8* Information, UINT8* BlockMap) {
  TELUX_CALL call = {};
  call.Name = u"Telux_13h";
  call.SubFunction = 0x13;
  call.Flags = TELUX_CALL_DISPLAY;
  // Each buffer is staged at its full size in both directions, and the answer comes back into the
  // same buffer.
  call.Stage[0] = {Information, FLASH_PART_ANSWER_SIZE, FLASH_PART_ANSWER_SIZE, Information, FLASH_PART_ANSWER_SIZE};
  call.Stage[1] = {BlockMap, FLASH_PART_ANSWER_SIZE, FLASH_PART_ANSWER_SIZE, BlockMap, FLASH_PART_ANSWER_SIZE};
  call.Trigger = Trigger13h;
  if (!TeluxStandardCall(&call)) {
    return FALSE;
  }
  DebugMessage(4, u"===== 13h Info =====\r\n");
  DumpHex(Information, FLASH_PART_INFO_DUMP_LENGTH);
  DebugMessage(4, u"\r\n");
  DumpHex(BlockMap, FLASH_PART_MAP_DUMP_LENGTH);
  return TRUE;
}

// The answers live in temporary zeroed buffers that are freed on every path; the stored state
// keeps only what ProcessFlashPartAnswer derived. A transport failure gives no reason text.
BOOLEAN FuncTelux_13h() {
  TraceEnter(u"FuncTelux_13h");
  UINT8* information = (UINT8*)AllocateZeroPool(FLASH_PART_ANSWER_SIZE);
  UINT8* blockMap = (UINT8*)AllocateZeroPool(FLASH_PART_ANSWER_SIZE);
  if (information == NULL || blockMap == NULL) {
    FreePool(information);
    FreePool(blockMap);
    TraceExit(u"FuncTelux_13h", u"Allocate memory failed");
    return FALSE;
  }
  BOOLEAN ok = Telux_13h(information, blockMap);
  const CHAR16* reason = NULL;
  if (ok && !ProcessFlashPartAnswer(information, blockMap)) {
    ok = FALSE;
    reason = u"Block count > 0x1000";
  }
  FreePool(information);
  FreePool(blockMap);
  if (ok) {
    SetBlockMapProvider(&kRomLayoutFacts);
  }
  TraceExit(u"FuncTelux_13h", reason);
  return ok;
}
