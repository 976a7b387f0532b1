// The BIOS's answers that describe the ROM, in the order the driver asks
// them: the whole ROM map (1Eh), the platform ROM map (12h: protection and
// private regions), the flash part (13h: information and block map, which
// rebase the whole map and make the block table) and the flash-descriptor
// regions (17h). Each answer lands in a buffer of the size the driver
// stages it in, zero beyond what the BIOS wrote, exactly as the transport
// leaves it; then the lookups, copies and tables run on what was stored.
// Input: a flags byte (bit 0: show the maps' tables on the console, which
// costs more than all the rest), six pieces, each a u16 length and its
// bytes (1Eh, 12h protection, 12h private, 13h information, 13h block map,
// 17h), a region-selection byte, then u32 addresses and u16 lengths for
// the lookups.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/MemoryAllocation.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RomMaps.h"
#include "tests/fuzz/support/FuzzEnv.h"

namespace {
volatile UINT32 gSink;

// A zeroed pool buffer of Size bytes holding Answer at its start.
UINT8* Staged(UINTN Size, const std::vector<uint8_t>& Answer) {
  UINT8* buffer = (UINT8*)AllocateZeroPool(Size);
  if (buffer == NULL) {
    __builtin_trap();
  }
  if (!Answer.empty()) {
    std::memcpy(buffer, Answer.data(), Answer.size() < Size ? Answer.size() : Size);
  }
  return buffer;
}

void WholeMap(const std::vector<uint8_t>& Answer) {
  UINT8* buffer = Staged(WHOLE_MAP_ANSWER_SIZE, Answer);
  ParseWholeRomMap(buffer, WHOLE_MAP_ANSWER_SIZE);
  FreePool(buffer);
  gWholeRomMap.Asked = TRUE;
  gWholeRomMap.Result = TRUE;
  if (gWholeRomMap.Count > WHOLE_MAP_MAX_ENTRIES) {
    __builtin_trap();
  }
}

void FlashPart(const std::vector<uint8_t>& Information, const std::vector<uint8_t>& BlockMap) {
  UINT8* information = Staged(FLASH_PART_ANSWER_SIZE, Information);
  UINT8* blockMap = Staged(FLASH_PART_ANSWER_SIZE, BlockMap);
  const FLASH_PART_STATE before = gFlashPart;
  if (ProcessFlashPartAnswer(information, blockMap)) {
    if (GetBlockCount() > BLOCK_TABLE_ENTRIES) {
      __builtin_trap();
    }
  } else if (std::memcmp(&before, &gFlashPart, sizeof(before)) != 0) {
    __builtin_trap();  // a refused answer leaves the stored values
  }
  FreePool(information);
  FreePool(blockMap);
}

void Tables(BOOLEAN Show) {
  if (Show) {
    ShowWholeRegionMap();
    ShowPrivateRegionMap(NULL, 0, RomMapOnConsole);
    ShowProtectionRegionMap(NULL, 0, RomMapOnConsole);
    ShowExternalRegionMap(NULL, 0, RomMapOnConsole);
  }

  UINT32 privateCount = 0;
  UINT32 protectionCount = 0;
  PRIVATE_MAP_ENTRY* privateMap = NULL;
  PROTECTION_MAP_ENTRY* protectionMap = NULL;
  CopyPlatformRomMaps(&privateCount, &privateMap, &protectionCount, &protectionMap);
  if (privateCount > PLATFORM_MAP_MAX_ENTRIES || protectionCount > PLATFORM_MAP_MAX_ENTRIES) {
    __builtin_trap();
  }
  UINT32 sum = 0;
  for (UINT32 i = 0; i < privateCount; i++) {
    sum += privateMap[i].Size;
  }
  for (UINT32 i = 0; i < protectionCount; i++) {
    sum += protectionMap[i].Size;
  }
  if (privateMap != NULL) {
    FreePool(privateMap);
  }
  if (protectionMap != NULL) {
    FreePool(protectionMap);
  }

  UINT8 count = 0;
  WHOLE_MAP_RAW_ENTRY* raw = NULL;
  UINT32 bytes = GetWholeRomMapEntries(&count, &raw);
  if (bytes != count * sizeof(WHOLE_MAP_RAW_ENTRY)) {
    __builtin_trap();
  }
  for (UINT32 i = 0; i < count; i++) {
    sum += raw[i].Size;
  }
  if (raw != NULL) {
    FreePool(raw);
  }
  WHOLE_MAP_ENTRY entries[WHOLE_MAP_MAX_ENTRIES];
  gSink = DataGetWholeRomMap(entries, &count) + sum;
  BLOCK_TABLE_ENTRY* table = CopyBlockTable();
  if (table != NULL) {
    FreePool(table);
  }
}

void Lookups(fuzz::InputReader& In) {
  SetRegionSelection(In.Byte());
  for (UINTN i = 0; i < 8 && In.Left() >= 4; i++) {
    const UINT32 address = In.Le32();
    UINT8 type = 0;
    gSink = GetRegionTypeAt(address, &type) + GetExternalRegionTypeAt(address, &type) + GetBlockStatus(address);
    EXTERNAL_REGION_SLOT slot;
    gSink = GetCurrentExternalRegion((UINT8)address, &slot);
    MarkBlocks(address, address + (In.Le16() << 12), BLOCK_STATUS_RESERVED);
  }
  EXTERNAL_REGION_SUMMARY summary;
  GetCurrentRegionSummary(&summary);
  gSink = HasIgnitionMe() + GetExternalRegionCount();
  ReserveUnselectedRegions();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::Begin(Data, Size);
  ResetRomMaps();
  ResetFlashPart();
  ResetExternalRegions();

  fuzz::InputReader in(Data, Size);
  const UINT8 flags = in.Byte();
  const std::vector<uint8_t> whole = in.Piece(WHOLE_MAP_ANSWER_SIZE);
  const std::vector<uint8_t> protection = in.Piece(PLATFORM_MAP_ANSWER_SIZE);
  const std::vector<uint8_t> privateMap = in.Piece(PLATFORM_MAP_ANSWER_SIZE);
  const std::vector<uint8_t> information = in.Piece(sizeof(FLASH_PART_INFORMATION));
  const std::vector<uint8_t> blockMap = in.Piece(FLASH_PART_MAP_ENTRIES * sizeof(FLASH_PART_MAP_ENTRY) + 4);
  const std::vector<uint8_t> external = in.Piece(EXTERNAL_ANSWER_SIZE);

  WholeMap(whole);
  StorePlatformRomMap(Staged(PLATFORM_MAP_BUFFER_SIZE, protection), Staged(PLATFORM_MAP_BUFFER_SIZE, privateMap));
  FlashPart(information, blockMap);
  UINT8* answer = Staged(EXTERNAL_REQUEST_SIZE, external);
  gExternalRegions.Answer = answer;
  gExternalRegions.MapAsked = TRUE;
  gExternalRegions.MapAnswered = TRUE;
  ProcessExternalRegionAnswer(answer);

  Tables((flags & 1) != 0);
  Lookups(in);
  ReleaseRomMaps();
  ReleaseExternalRegions();
  fuzz::ExpectPoolReleased();
  return 0;
}
