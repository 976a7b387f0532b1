// The EC update's own routines and state, beside the interface of Ec.h:
// the EC size index, the 21h part query and its cached answer, the 20h
// write record and the block plan.
#pragma once
#include "driver/companion/Ec.h"
#include "uefi/UefiBaseType.h"

#define EC_SIZE_INDEX_COUNT 6
#define EC_SIZE_INDEX_NONE 0xFF
#define EC_MAX_PARTS 10
#define EC_INFO_BLOCK_SIZE 52
#define EC_MAX_BLOCKS 255
#define EC_SKIP_TABLE_SIZE 256

#pragma pack(push, 1)
// The 21h block: "$BUFFER_" and the image size in, "$ECINFO_", the part
// count and the part sizes out when the EC has several parts.
struct EC_INFO_BLOCK {
  CHAR8 Signature[8];
  UINT32 Size;
  UINT32 Parts[EC_MAX_PARTS];
};
#pragma pack(pop)
static_assert(sizeof(EC_INFO_BLOCK) == EC_INFO_BLOCK_SIZE, "21h block layout");

struct EC_INFO_REQUEST {
  UINT8 SizeIndex;  // CH: the image's size index
  EC_INFO_BLOCK Block;
};

struct EC_INFO_REPLY {
  UINT8 Status;
  UINT8 PartSizeIndex;  // the returned CL
  // Set when Ignore_21h turned a not-supported answer into the image's
  // own size: the block then carries nothing of the BIOS's.
  BOOLEAN Ignored;
  EC_INFO_BLOCK Block;
};

struct EC_PART_INFO {
  UINT32 PartCount;
  UINT32 PartSizes[EC_MAX_PARTS];
  UINT32 WholeSize;
};

// One 20h request.
struct EC_WRITE_RECORD {
  const UINT8* Data;
  UINT32 Length;
  UINT8 BlockIndex;  // CH
  UINT8 Action;      // CL
};

struct EC_BLOCK_PLAN {
  UINT32 BlockSize;
  UINT32 BlockCount;
  UINT8 Skip[EC_SKIP_TABLE_SIZE];  // 1: do not write
  // The highest block written; BlockCount when every block is skipped.
  UINT32 LastBlock;
};

struct EC_UPDATE_STATE {
  UINT32 ImageLength = 0;
  // The part query runs once per driver run; its answer and result stay.
  BOOLEAN PartInfoAsked = FALSE;
  BOOLEAN PartInfoResult = FALSE;
  EC_PART_INFO PartInfo = {};
};

extern EC_UPDATE_STATE gEcUpdate;

VOID ResetEcUpdate();

// 0..5 for the six EC sizes (64 KiB .. 2 MiB), else EC_SIZE_INDEX_NONE.
UINT8 EcSizeToIndex(UINT32 Size);
// The size of an index; 0 above 5.
UINT32 EcIndexToSize(UINT8 Index);

BOOLEAN FuncGetEcPartInfo(UINT32 EcImageLength);
BOOLEAN Telux_21h(const EC_INFO_REQUEST* Request, EC_INFO_REPLY* Reply);
BOOLEAN Process21hOutputData(UINT8 PartSizeIndex, const EC_INFO_BLOCK* Answer);
BOOLEAN CheckEcPartSize(UINT32 EcImageLength);

// The plan of a block-by-block write of Length bytes. FALSE, with the
// console text, for a block size of 0, more than EC_MAX_BLOCKS blocks, or
// blocks that would reach past the EC image buffer.
BOOLEAN BuildEcBlockPlan(UINT32 Length, EC_BLOCK_PLAN* Plan);
BOOLEAN WriteEcBlockByBlock(UINT32 EcImageLength);
BOOLEAN SMI_WriteEc(UINT8 BlockIndex, UINT32 BlockSize, BOOLEAN LastBlock);
BOOLEAN Telux_20h(const EC_WRITE_RECORD* Record, UINT8* Status);
// The action byte of the last block (0 unless Action_20h, CommonFlash and
// an Acer platform all say otherwise).
UINT8 GetEcActionByte();
