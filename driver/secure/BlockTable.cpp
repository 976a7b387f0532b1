/*
 * Splits a Size-byte area at Address into blocks of at most SECURE_BLOCK_SIZE, writing each
 * block's length and physical address little-endian after the header, then the count.
 */
#include "driver/secure/BlockTable.h"

namespace {
// Writes the low Bytes bytes of Value, least significant first.
VOID PutLe(UINT8* At, UINT64 Value, UINT32 Bytes) {
  for (UINT32 i = 0; i < Bytes; i++) {
    At[i] = (UINT8)(Value >> (8 * i));
  }
}
}  // namespace

VOID SetSecureBlockCount(UINT8* Table, UINT32 Count) { PutLe(Table, Count, 4); }

UINT32 FillSecureBlockTable(UINT8* Table, UINT32 Size, UINT32 Address) {
  UINT32 count = 0;
  UINT32 remaining = Size;
  while (remaining != 0 && count < SECURE_MAX_BLOCKS) {
    UINT8* entry = Table + SECURE_TABLE_HEADER_SIZE + count * SECURE_TABLE_ENTRY_SIZE;
    // For Size 0x90000 this gives two blocks: 0x80000 at Address, then 0x10000 at Address+0x80000.
    const UINT32 length = remaining < SECURE_BLOCK_SIZE ? remaining : SECURE_BLOCK_SIZE;
    PutLe(entry, length, 8);
    // count * SECURE_BLOCK_SIZE stays below 256 MiB: 32-bit arithmetic.
    PutLe(entry + 8, (UINT64)Address + count * SECURE_BLOCK_SIZE, 8);
    remaining -= length;
    count++;
  }
  SetSecureBlockCount(Table, count);
  return count;
}
