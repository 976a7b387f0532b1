// The block table that hands a whole file to the BIOS in place (the signed
// capsule through 48h, the RBU file through 4Ch): a u32 block count, a u32
// zero, then one entry per block of at most 512 KiB (u64 length, u64
// physical address), the last block the remainder. 512 entries at most,
// so a file of at most 256 MiB.
#pragma once
#include "uefi/UefiBaseType.h"

#define SECURE_BLOCK_SIZE 0x80000u
#define SECURE_MAX_BLOCKS 512u
#define SECURE_MAX_FILE_SIZE (SECURE_BLOCK_SIZE * SECURE_MAX_BLOCKS)
#define SECURE_TABLE_HEADER_SIZE 8u
#define SECURE_TABLE_ENTRY_SIZE 16u
#define SECURE_TABLE_SIZE (SECURE_TABLE_HEADER_SIZE + SECURE_TABLE_ENTRY_SIZE * SECURE_MAX_BLOCKS)

// Fills the zeroed Table (SECURE_TABLE_SIZE bytes) with the blocks of the
// Size bytes at Address and returns their count. Size must not exceed
// SECURE_MAX_FILE_SIZE.
UINT32 FillSecureBlockTable(UINT8* Table, UINT32 Size, UINT32 Address);
// Writes Count as the table's block count.
VOID SetSecureBlockCount(UINT8* Table, UINT32 Count);
