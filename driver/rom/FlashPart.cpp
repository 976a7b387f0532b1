/*
 * Turns the two 13h answers into the flash part's geometry and a block table, both held in
 * gFlashPart, and then serves lookups and status marks on that table. ProcessFlashPartAnswer first
 * counts the map's runs and blocks. It rejects a map with more blocks than the table before any
 * stored value changes. Only then does it derive the ROM size and base, rebase the whole ROM map
 * and lay the blocks out upward from the base. The marking functions and GetBlockStatus read the
 * table it filled; after ResetFlashPart the block count is zero and they do nothing.
 */
#include "driver/rom/FlashPart.h"

#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/rom/RegionNames.h"
#include "driver/rom/RomMaps.h"

FLASH_PART_STATE gFlashPart;

namespace {
// The ROM size for size index 0 (64 KiB); index n gives this shifted left by n, so index 8 is
// 0x1000000 (16 MiB).
const UINT32 kSmallestIndexedRom = 0x10000;
const UINT8 kLargestSizeIndex = 8;
const UINT32 kBlockUnit = 256;
const UINT16 kMapEnd = 0xFFFF;

// A block size of FFFFh or 0 ends the map.
BOOLEAN IsMapEntry(const FLASH_PART_MAP_ENTRY* Entry) {
  return Entry->BlockSize != kMapEnd && Entry->BlockSize != 0;
}

// The entries in use and their blocks; FALSE when they exceed the table.
BOOLEAN CountMapEntries(const FLASH_PART_MAP_ENTRY* Map, UINT32* Entries, UINT32* Blocks) {
  UINT32 entries = 0;
  UINT32 blocks = 0;
  // The walk stops after FLASH_PART_MAP_ENTRIES entries even when no end mark comes, which keeps
  // it within the staged answer.
  while (entries < FLASH_PART_MAP_ENTRIES && IsMapEntry(&Map[entries])) {
    UINT32 times = Map[entries].BlockTimes;
    // For example, runs of 4000 and then 200 blocks fail on the second run, since 4200 >
    // BLOCK_TABLE_ENTRIES (4096).
    if (times > BLOCK_TABLE_ENTRIES || blocks + times > BLOCK_TABLE_ENTRIES) {
      return FALSE;
    }
    blocks += times;
    entries++;
  }
  *Entries = entries;
  *Blocks = blocks;
  return TRUE;
}

// Reads gFlashPart, so it runs after RomSize, RomBase and BlockCount are stored; the vendor and
// type strings are named by their lengths, not printed.
VOID ShowFlashPartTable(const FLASH_PART_INFORMATION* Info, const FLASH_PART_MAP_ENTRY* Map, UINT32 Entries) {
  DebugMessage(4, u"Flash part information (13h)\r\n----------------+---------------\r\n");
  DebugMessage(4, u"     Size Index | 0x%x\r\n", (UINT32)Info->SizeIndex);
  DebugMessage(4, u"         Vendor | (31-bytes)\r\n");
  DebugMessage(4, u"           Type | (32-bytes)\r\n");
  DebugMessage(4, u"      Device ID | 0x%x\r\n", Info->DeviceId);
  DebugMessage(4, u" Size Specified | 0x%x\r\n", Info->SizeSpecified);
  DebugMessage(4, u"                |\r\n");
  for (UINT32 i = 0; i < Entries; i++) {
    DebugMessage(4, u"     Block size | %x\r\n    Block times | %x\r\n", (UINT32)Map[i].BlockSize,
                 (UINT32)Map[i].BlockTimes);
  }
  DebugMessage(4, u"                |\r\n");
  DebugMessage(4, u"       Rom Size | 0x%x\r\n", gFlashPart.RomSize);
  DebugMessage(4, u"      Base Addr | 0x%x\r\n", gFlashPart.RomBase);
  DebugMessage(4, u"    Block Count | 0x%x\r\n", gFlashPart.BlockCount);
}
}  // namespace

// Every default is zero; the table is too large for a temporary copy on
// the firmware stack.
VOID ResetFlashPart() { ZeroMem(&gFlashPart, sizeof(gFlashPart)); }

// Index 4 gives 0x10000 << 4 = 0x100000 (1 MiB); any index above 8 gives 0, which the caller reads
// as "not indexed".
UINT32 GetRomSizeByIndex(UINT8 Index) { return Index <= kLargestSizeIndex ? kSmallestIndexedRom << Index : 0; }

BOOLEAN ProcessFlashPartAnswer(const UINT8* Information, const UINT8* BlockMap) {
  const FLASH_PART_INFORMATION* info = (const FLASH_PART_INFORMATION*)Information;
  const FLASH_PART_MAP_ENTRY* map = (const FLASH_PART_MAP_ENTRY*)BlockMap;
  static_assert(FLASH_PART_MAP_ENTRIES * sizeof(FLASH_PART_MAP_ENTRY) <= FLASH_PART_ANSWER_SIZE,
                "the map walk stays in its answer");
  UINT32 entries = 0;
  UINT32 blocks = 0;
  if (!CountMapEntries(map, &entries, &blocks)) {
    return FALSE;
  }
  UINT32 romSize = GetRomSizeByIndex(info->SizeIndex);
  // Only SIZE_INDEX_SPECIFIED takes the BIOS's explicit size; any other index above 8 leaves both
  // the size and the base 0.
  if (romSize == 0 && info->SizeIndex == SIZE_INDEX_SPECIFIED) {
    romSize = info->SizeSpecified;
  }
  gFlashPart.RomSize = romSize;
  // The ROM ends at 4 GiB, so its base is the size's two's complement: a 0x800000 ROM starts at
  // 0xFF800000.
  gFlashPart.RomBase = (UINT32)(0u - romSize);
  gFlashPart.BlockCount = blocks;
  // Only the first run's block size is reported, in bytes: a BlockSize of 0x10 is 0x10 * 256 = 4
  // KiB.
  gFlashPart.BlockSize = entries > 0 ? (UINT32)map[0].BlockSize * kBlockUnit : 0;
  ShowFlashPartTable(info, map, entries);
  RebaseWholeRomMap(gFlashPart.RomBase);

  // Cleared first, so entries past this map's blocks read as size 0 and status 0 even after an
  // earlier, larger answer.
  ZeroMem(gFlashPart.BlockTable, sizeof(gFlashPart.BlockTable));
  UINT32 address = gFlashPart.RomBase;
  UINT32 block = 0;
  // Runs follow each other from the base in map order; a run {0x10, 2} gives blocks at base and
  // base + 0x1000, each 0x1000 bytes. The block index stays within the table because
  // CountMapEntries bounded the sum.
  for (UINT32 i = 0; i < entries; i++) {
    UINT32 size = (UINT32)map[i].BlockSize * kBlockUnit;
    for (UINT32 n = 0; n < map[i].BlockTimes; n++) {
      gFlashPart.BlockTable[block].Address = address;
      gFlashPart.BlockTable[block].Size = size;
      block++;
      address += size;
    }
  }
  return TRUE;
}

UINT32 GetRomSize() { return gFlashPart.RomSize; }
UINT32 GetRomBase() { return gFlashPart.RomBase; }
UINT32 GetBlockCount() { return gFlashPart.BlockCount; }
UINT32 GetTableBlockCount() {
  return gFlashPart.BlockCount > BLOCK_TABLE_ENTRIES ? BLOCK_TABLE_ENTRIES : gFlashPart.BlockCount;
}
UINT32 GetBlockSize() { return gFlashPart.BlockSize; }

BLOCK_TABLE_ENTRY* CopyBlockTable() {
  return (BLOCK_TABLE_ENTRY*)AllocateCopyPool(sizeof(gFlashPart.BlockTable), gFlashPart.BlockTable);
}

// Only a block's start is tested, so a block that starts before First and runs into the range is
// left unmarked. Status keeps only its low byte.
VOID MarkBlocks(UINT32 First, UINT32 Last, UINT32 Status) {
  for (UINT32 i = 0; i < gFlashPart.BlockCount; i++) {
    UINT32 address = gFlashPart.BlockTable[i].Address;
    if (First <= address && address <= Last) {
      gFlashPart.BlockTable[i].Status = (UINT8)Status;
    }
  }
}

// A block half inside a kept region would lose the region's bytes when
// written, so a region claims every block it touches. Releasing it must
// claim the same blocks, or a region that starts inside a block keeps that
// block reserved after it was released.
VOID MarkRegionBlocks(UINT32 Start, UINT32 Size, UINT8 Status) {
  if (Size == 0) {
    return;
  }
  // The last byte is clamped at 4 GiB: Start 0xFFFF0000 with Size 0x20000 gives last 0xFFFFFFFF
  // instead of wrapping to 0x0000FFFF.
  UINT32 last = Size - 1 > 0xFFFFFFFFu - Start ? 0xFFFFFFFFu : Start + (Size - 1);
  UINT32 count = GetTableBlockCount();
  for (UINT32 i = 0; i < count; i++) {
    BLOCK_TABLE_ENTRY* block = &gFlashPart.BlockTable[i];
    // The test compares inclusive ends, so no sum can overflow. With 4 KiB blocks, a region at
    // 0xFF801800 of 0x1000 bytes claims the blocks at 0xFF801000 and 0xFF802000.
    if (block->Size != 0 && block->Address <= last && Start <= block->Address + (block->Size - 1)) {
      block->Status = Status;
    }
  }
}

// Searched in table order, and the first block holding Address wins; 0 is returned both for a
// writable block and for an address outside every block.
UINT8 GetBlockStatus(UINT32 Address) {
  for (UINT32 i = 0; i < gFlashPart.BlockCount; i++) {
    const BLOCK_TABLE_ENTRY* entry = &gFlashPart.BlockTable[i];
    if (IsInRegion(Address, entry->Address, entry->Size)) {
      return entry->Status;
    }
  }
  return 0;
}
