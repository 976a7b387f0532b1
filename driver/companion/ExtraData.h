// Extra data: small OEM items (types 4 to 0Ch) that the BIOS keeps for
// itself, written from the -edt tokens of the command line. Each item is
// announced through 41h and handed over through 42h, in 64 KiB pieces when
// it is large. The general 42h data write is also what the PFAT update
// uses for its blocks.
#pragma once
#include "uefi/UefiBaseType.h"

// Up to this length an item goes in one 42h write.
#define EXTRA_DATA_SINGLE_BLOCK_LIMIT 0x40000u
// Larger items go in pieces of this size.
#define EXTRA_DATA_PIECE_SIZE 0x10000u
// The block number is 8 bits wide: at most 255 pieces.
#define EXTRA_DATA_MAX_LENGTH (0xFFu * EXTRA_DATA_PIECE_SIZE)
// Action bytes of a 42h write.
#define EXTRA_DATA_ACTION_MORE 0xEF  // more blocks of this item follow
#define EXTRA_DATA_ACTION_LAST 0x00  // the item's last (or only) block
// Characters of a token's value, terminator included.
#define EXTRA_DATA_VALUE_CHARS 512
// The size index of an announcement: the size is given in bytes.
#define EXTRA_DATA_SIZE_IN_BYTES 0xFF

// Every -edt token of the command line, in order: each item announced and
// written. Stops at the first item that fails; items already written stay.
BOOLEAN FuncCommand_edt();

// The data one token ("edt" type format ":" value) stands for, in a new
// pool buffer the caller releases. FALSE for an empty value, an unknown
// format, or a file that cannot be read (after saying so).
BOOLEAN LoadEdtValue(const CHAR16* Token, UINT8** Data, UINT32* Length);

// One item of Length bytes through 42h: in one write up to
// EXTRA_DATA_SINGLE_BLOCK_LIMIT, in pieces of EXTRA_DATA_PIECE_SIZE above.
// Items above EXTRA_DATA_MAX_LENGTH are refused before anything is sent.
BOOLEAN SMI_WriteCustomizeData(const UINT8* Data, UINT32 Length);

// Action: EXTRA_DATA_ACTION_MORE or EXTRA_DATA_ACTION_LAST.
BOOLEAN FuncTelux_42h(UINT8 Action, const UINT8* Data, UINT32 Length, UINT8 BlockNumber);

// One 42h write as the BIOS is given it: CL = Action, CH = BlockNumber,
// EDI = DataLength, ESI = the staged copy of Data.
struct EXTRA_DATA_WRITE_RECORD {
  UINT8 Action;
  UINT8 BlockNumber;
  UINT32 DataLength;
  const UINT8* Data;
};
// Stages the block and triggers with the [Others] attempts; Status gets the
// last status (0xFF when no attempt ran). FALSE unless it is 0.
BOOLEAN Telux_42h(const EXTRA_DATA_WRITE_RECORD* Record, UINT8* Status);
