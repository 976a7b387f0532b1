// The per-block TELUX wrappers: 14h reads a range of the ROM, 15h erases
// and programs one block, 1Bh hands the BIOS one 4096-byte chunk of the new
// image so it can let the update go on without the model check. They write
// no entry trace and no success line: a full-ROM update calls them
// thousands of times.
#pragma once
#include "uefi/UefiBaseType.h"

#define MODEL_CHECK_CHUNK_SIZE 4096

struct TELUX_14H_REQUEST {
  UINT32 Address;  // in the 4 GiB space
  UINT32 Length;
};

struct TELUX_14H_RESULT {
  UINT8 Status;
  UINT8 MeLocked;       // 1 when the BIOS refused the read with 2Ah
  UINT8* Destination;   // Length bytes
};

struct TELUX_15H_REQUEST {
  UINT32 Address;
  UINT32 Length;
  const UINT8* Data;
};

struct TELUX_15H_RESULT {
  UINT8 Status;
  UINT8 Skipped;  // 1 when the BIOS answered 29h and left the block alone
};

struct TELUX_1BH_CHUNK {
  UINT32 Address;      // EDI: the caller's value for the chunk
  const UINT8* Data;   // MODEL_CHECK_CHUNK_SIZE bytes
};

struct READ_WRITE_ROM_STATE {
  // Set by the first read the BIOS refused because the ME region is
  // locked; stays set for the driver's life.
  BOOLEAN MeReadLocked = FALSE;
};

extern READ_WRITE_ROM_STATE gReadWriteRom;

VOID ResetReadWriteRom();

// 2Ah is no failure: TRUE with MeLocked 1 and whatever the BIOS filled.
BOOLEAN Telux_14h(const TELUX_14H_REQUEST* Request, TELUX_14H_RESULT* Result);
// Length bytes at Address into Destination (optional); a read refused for
// the locked ME region succeeds with zeros where the BIOS filled nothing,
// and sets *MeLocked (optional).
BOOLEAN SMI_ReadRom(UINT32 Address, UINT32 Length, UINT8* Destination, UINT8* MeLocked);
// 1 once any read was refused because the ME region is locked.
UINT8 WasMeReadLocked();

// 29h is no failure: TRUE with Skipped 1.
BOOLEAN Telux_15h(const TELUX_15H_REQUEST* Request, TELUX_15H_RESULT* Result);

// TRUE only for status 0; *Status (optional) receives the final status.
BOOLEAN Telux_1Bh(const TELUX_1BH_CHUNK* Chunk, UINT8* Status);
