// The block-status map of the debug log: the block writer reports every
// block with a status character, and each 128 reports become eight lines of
// sixteen blocks showing, per block, whether the block table reserves it,
// the reported status, its ROM-map region type and its flash-descriptor
// region.
#pragma once
#include "uefi/UefiBaseType.h"

#define BLOCK_MAP_GROUP 128
#define BLOCK_MAP_LINE_BLOCKS 16
// The most blocks a flash part's block table holds.
#define BLOCK_MAP_MAX_BLOCKS 4096

// What the block table and the ROM maps know about a block. The modules
// that own those facts install one provider during initialisation; until
// then (or with a member left NULL) the map shows no reservations, no
// regions and no descriptor regions.
struct BLOCK_MAP_PROVIDER {
  UINT32 (*GetBlockCount)();
  UINT32 (*GetRomBase)();
  // The block table's status of the block at Address; 0 = not reserved.
  UINT8 (*GetBlockStatusAt)(UINT32 Address);
  // The platform ROM map's region type at Address (17h for a private one).
  BOOLEAN (*GetRegionTypeAt)(UINT32 Address, UINT8* Type);
  // TRUE when the flash-descriptor (external) region map has entries.
  BOOLEAN (*HasExternalRegions)();
  BOOLEAN (*GetExternalRegionTypeAt)(UINT32 Address, UINT8* Type);
  const CHAR16* (*GetExternalRegionName)(UINT8 Type);
};

struct BLOCK_MAP_ENTRY {
  UINT32 Address;
  UINT16 Status;
};

struct BLOCK_MAP_STATE {
  const BLOCK_MAP_PROVIDER* Provider = nullptr;
  // Room for the flash part's blocks and one more, allocated at the first
  // report; never reset within a run.
  BLOCK_MAP_ENTRY* Entries = nullptr;
  UINT32 Capacity = 0;
  UINT32 Count = 0;
};

extern BLOCK_MAP_STATE gBlockMap;

VOID ResetBlockMap();
VOID ReleaseBlockMap();
VOID SetBlockMapProvider(const BLOCK_MAP_PROVIDER* Provider);

// Records one block; does nothing while debug output is off.
VOID LogBlockStatus(UINT32 Address, CHAR16 Status);
