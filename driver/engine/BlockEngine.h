// The legacy block engine: every block of the block table read, compared,
// written through TELUX 15h when it differs, read back to verify and
// retried, with the blocks holding the BVDT written last. Which blocks are
// reserved, and what image is written, is the update planner's choice.
#pragma once
#include "driver/rom/FlashPart.h"

// What CompareBlock finds.
#define COMPARE_READ_FAILED 0
#define COMPARE_MATCH 1
#define COMPARE_NOT_MATCH 2

// Block status characters of the block-status map.
#define BLOCK_CHAR_SAME u'S'      // already held the data
#define BLOCK_CHAR_WRITTEN u'W'   // written, not verified
#define BLOCK_CHAR_VERIFIED u'V'  // written and verified
#define BLOCK_CHAR_RESERVED u'.'
#define BLOCK_CHAR_HELD_BACK u'X' // holds the BVDT: written at the end

struct BLOCK_ENGINE_STATE {
  // The one-shot status character SMI_WriteRom leaves; 0 when taken.
  CHAR16 StatusChar = 0;
  // The EC image that goes in front of the BIOS image in the model-check
  // exchange when the EC is flashed with the BIOS (BlockModelCheck.h).
  const UINT8* ModelCheckEcImage = nullptr;
  UINT32 ModelCheckEcLength = 0;
};

extern BLOCK_ENGINE_STATE gBlockEngine;

VOID ResetBlockEngine();

// COMPARE_READ_FAILED, COMPARE_MATCH or COMPARE_NOT_MATCH for the Length
// bytes at Address against Data.
UINT8 CompareBlock(UINT32 Address, UINT32 Length, const UINT8* Data);
// One block: compare before write, write, verify and retries as the
// settings and options say.
BOOLEAN SMI_WriteRom(UINT32 Address, const UINT8* Data, UINT32 Length);
// The last status character ('S', 'W' or 'V'), cleared.
CHAR16 TakeBlockStatusChar();

// The range of the ROM whose blocks are written last. Found FALSE: none.
struct BVDT_BLOCK_RANGE {
  BOOLEAN Found;
  UINT32 Start;
  UINT32 Size;
};

// Writes every block of the block table from Image, where byte n belongs
// at ROM base + n; ImageLength bounds it. The blocks of the region that
// holds the current BVDT (FindBvdtBlock) go last. FALSE at the first block
// that fails (the blocks after it stay unwritten) or for a table that runs
// past the image.
BOOLEAN WriteImageBlocks(const UINT8* Image, UINT32 ImageLength);
// The same walk with the BVDT range given instead of looked up; NULL
// looks it up.
BOOLEAN WriteImageBlocksHoldingBack(const UINT8* Image, UINT32 ImageLength, const BVDT_BLOCK_RANGE* Bvdt);

// The debug table of the blocks' reservations, 16 blocks a line.
VOID ShowBlockProtectTable(const BLOCK_TABLE_ENTRY* Table, UINT32 BlockCount);
