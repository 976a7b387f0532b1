// The flash part behind the simulated BIOS: NOR semantics over ROM bytes
// that appear at 4 GiB - ROM size. Erase works on whole erase blocks and
// leaves 0xFF; programming can only clear bits. Every operation is charged
// to a virtual clock from the profile's cost model and counted per block.
#pragma once
#include "sim/bios/Profile.h"

#define SIM_FLASH_MAX_CORRUPT_READS 8

enum SIM_FLASH_RESULT : UINT8 {
  SIM_FLASH_OK,
  // Programmed, but the stored bytes differ from the data (bits that
  // needed to go from 0 to 1 without an erase).
  SIM_FLASH_MISMATCH,
  SIM_FLASH_OUT_OF_RANGE,     // not wholly inside the ROM, or empty
  SIM_FLASH_CROSSES_BLOCK,    // a program that spans two erase blocks
  SIM_FLASH_NOT_BLOCK_START,  // an erase address that does not start a block
  SIM_FLASH_LOCKED,           // touches a locked range; nothing changed
};

struct SIM_FLASH_BLOCK {
  UINT32 Index;
  UINT32 Address;
  UINT32 Size;
};

struct SIM_FLASH_BLOCK_COUNTERS {
  UINT32 Erases;
  UINT32 Programs;
};

// Reads of a block that come back with one bit flipped, ReadsLeft times.
// AfterProgram limits them to the read-back: the first read of the block
// after each program of it (Armed between the two).
struct SIM_FLASH_CORRUPT_READ {
  UINT32 BlockAddress;
  UINT32 BlockSize;
  UINT32 ReadsLeft;
  BOOLEAN AfterProgram;
  BOOLEAN Armed;
};

struct SIM_FLASH {
  const SIM_BIOS_PROFILE* Profile;  // block map, locked ranges, cost model
  UINT8* Rom;
  UINT32 RomBase;
  UINT32 RomSize;
  UINT32 BlockCount;
  UINT64 EraseNs;
  UINT64 ProgramNs;
  UINT64 ReadNs;
  UINT32 CorruptReadCount;
  SIM_FLASH_CORRUPT_READ CorruptReads[SIM_FLASH_MAX_CORRUPT_READS];
  SIM_FLASH_BLOCK_COUNTERS Blocks[SIM_BIOS_MAX_BLOCKS];
};

// Rom holds RomLength bytes, which must equal the profile's ROM size; the
// profile must pass SimBiosProfileCheck and outlive the flash model. The
// ROM contents are left as they are.
BOOLEAN SimFlashInit(SIM_FLASH* Flash, const SIM_BIOS_PROFILE* Profile, UINT8* Rom, UINT32 RomLength);

// The erase block that holds Address; FALSE outside the ROM.
BOOLEAN SimFlashFindBlock(const SIM_FLASH* Flash, UINT32 Address, SIM_FLASH_BLOCK* Block);

SIM_FLASH_RESULT SimFlashErase(SIM_FLASH* Flash, UINT32 BlockAddress);
SIM_FLASH_RESULT SimFlashProgram(SIM_FLASH* Flash, UINT32 Address, const UINT8* Data, UINT32 Length);
// May span blocks; locked ranges read normally.
SIM_FLASH_RESULT SimFlashRead(SIM_FLASH* Flash, UINT32 Address, UINT8* Buffer, UINT32 Length);

// TRUE when any byte of the range lies in a locked range.
BOOLEAN SimFlashIsLocked(const SIM_FLASH* Flash, UINT32 Address, UINT32 Length);

// The next Reads reads that touch the block starting at BlockAddress get
// the lowest bit of the first byte they return from it inverted. FALSE
// when the address starts no block or the table is full.
BOOLEAN SimFlashAddCorruptReads(SIM_FLASH* Flash, UINT32 BlockAddress, UINT32 Reads);

// The next Reads read-backs of the block starting at BlockAddress differ
// from what was programmed: after each program of the block, the first
// read touching it gets the lowest bit of its first byte from the block
// inverted. Reads with no program before them read true. FALSE as for
// SimFlashAddCorruptReads.
BOOLEAN SimFlashAddCorruptReadBacks(SIM_FLASH* Flash, UINT32 BlockAddress, UINT32 Reads);

// What power failure in the middle of rewriting the block at BlockAddress
// leaves, as the profile's flash model says: the block erased, and with
// SIM_BIOS_POWER_CUT_LEAVES_HALF_PROGRAMMED its first half programmed from
// NewBytes (a whole block of them). Locked blocks are not touched (their
// write was refused before it began): FALSE then, as for an address that
// starts no block.
BOOLEAN SimFlashTear(SIM_FLASH* Flash, UINT32 BlockAddress, const UINT8* NewBytes);

UINT64 SimFlashVirtualTimeNs(const SIM_FLASH* Flash);

// Zeroes the per-block counters and the virtual time.
VOID SimFlashResetCounters(SIM_FLASH* Flash);
