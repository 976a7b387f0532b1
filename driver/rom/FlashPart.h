// The flash part as the BIOS describes it with 13h: ROM size and base, the
// erase-block geometry, and the block table every legacy update is planned
// on. Block statuses are set by the protection modules before any write.
#pragma once
#include "uefi/UefiBaseType.h"

#define BLOCK_TABLE_ENTRIES 4096
// Both 13h answers are staged in buffers of this size.
#define FLASH_PART_ANSWER_SIZE 65536
// The most block-map entries the driver reads.
#define FLASH_PART_MAP_ENTRIES 255
#define FLASH_PART_INFO_DUMP_LENGTH 72
#define FLASH_PART_MAP_DUMP_LENGTH 48
#define SIZE_INDEX_SPECIFIED 0xFF
#define BLOCK_STATUS_RESERVED 1

#pragma pack(push, 1)
struct BLOCK_TABLE_ENTRY {
  UINT32 Address;
  UINT32 Size;
  UINT8 Status;  // 0 = the block may be written
};

// The 13h flash-part information, as the BIOS writes it.
struct FLASH_PART_INFORMATION {
  UINT8 SizeIndex;
  CHAR8 Vendor[31];
  CHAR8 PartType[32];
  UINT32 DeviceId;
  UINT32 SizeSpecified;
};

// One 13h block-map entry: a run of BlockTimes blocks of BlockSize * 256.
struct FLASH_PART_MAP_ENTRY {
  UINT16 BlockSize;
  UINT16 BlockTimes;
};
#pragma pack(pop)
static_assert(sizeof(BLOCK_TABLE_ENTRY) == 9, "block table entry layout");
static_assert(sizeof(FLASH_PART_INFORMATION) == 72, "flash part information layout");
static_assert(sizeof(FLASH_PART_MAP_ENTRY) == 4, "block map entry layout");

#define BLOCK_TABLE_SIZE (BLOCK_TABLE_ENTRIES * sizeof(BLOCK_TABLE_ENTRY))

struct FLASH_PART_STATE {
  UINT32 RomSize = 0;
  UINT32 RomBase = 0;
  UINT32 BlockCount = 0;
  UINT32 BlockSize = 0;
  BLOCK_TABLE_ENTRY BlockTable[BLOCK_TABLE_ENTRIES] = {};
};

extern FLASH_PART_STATE gFlashPart;

VOID ResetFlashPart();

// Asks 13h and builds the geometry and the block table.
BOOLEAN FuncTelux_13h();
// Both buffers FLASH_PART_ANSWER_SIZE bytes.
BOOLEAN Telux_13h(UINT8* Information, UINT8* BlockMap);
// The geometry and block table from the two 13h answers (each
// FLASH_PART_ANSWER_SIZE bytes). FALSE, with the stored values unchanged,
// when the map holds more blocks than the table.
BOOLEAN ProcessFlashPartAnswer(const UINT8* Information, const UINT8* BlockMap);

UINT32 GetRomSize();
UINT32 GetRomBase();
UINT32 GetBlockCount();
// The blocks the table holds: GetBlockCount, at most BLOCK_TABLE_ENTRIES.
UINT32 GetTableBlockCount();
UINT32 GetBlockSize();
// 64 KiB shifted left by Index for 0..8, else 0.
UINT32 GetRomSizeByIndex(UINT8 Index);

// A new pool copy of the whole table (BLOCK_TABLE_SIZE bytes), NULL when
// memory is short; the caller releases it.
BLOCK_TABLE_ENTRY* CopyBlockTable();
// Sets Status on every block that starts within [First, Last].
VOID MarkBlocks(UINT32 First, UINT32 Last, UINT32 Status);
// Sets Status on every block that shares a byte with the Size bytes at
// Start: the one rule for keeping a region and for releasing it again.
// Size 0 names no block; a region running past 4 GiB ends there.
VOID MarkRegionBlocks(UINT32 Start, UINT32 Size, UINT8 Status);
// The status of the block holding Address; 0 when none holds it.
UINT8 GetBlockStatus(UINT32 Address);
