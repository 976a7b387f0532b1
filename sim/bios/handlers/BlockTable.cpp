/*
 * Reassembles a file scattered over caller memory into one environment buffer. The table is
 * validated first: count in range, zero second word, and lengths summing exactly to Length. Then
 * each block is mapped and copied, in table order, at a running offset. Any failure frees the
 * buffer and answers a status.
 */
#include "sim/bios/handlers/BlockTable.h"

#include "base/BaseMemory.h"
#include "sim/bios/handlers/Reply.h"

namespace {
// Entries begin 8 bytes into the table, after the count and the zero word, and each holds a u64
// length then a u64 address.
const UINT32 kEntries = 8;
const UINT32 kEntrySize = 16;

// The low half is read at At and the high half at At + 4.
UINT64 Get64(const UINT8* At) { return SimBiosGet32(At) | ((UINT64)SimBiosGet32(At + 4) << 32); }

// The lengths add up to Length.
BOOLEAN DescribesLength(const UINT8* Table, UINT32 Count, UINT32 Length) {
  // The 64-bit sum stops as soon as it passes Length: for Length 5000h, blocks of 3000h and 3000h
  // stop at the second.
  UINT64 total = 0;
  for (UINT32 i = 0; i < Count; i++) {
    const UINT8* entry = Table + kEntries + i * kEntrySize;
    total += Get64(entry);
    if (total > Length) {
      return FALSE;
    }
  }
  return total == Length;
}
}  // namespace

UINT8* SimBiosGatherBlockTable(SIM_BIOS_CALL* Call, const UINT8* Table, UINT32 Length, UINT8 BadTable) {
  const UINT32 count = SimBiosGet32(Table);
  // The count is bounded before DescribesLength runs, so at most 512 entries are read.
  if (count == 0 || count > SIM_BIOS_BLOCK_TABLE_MAX_BLOCKS || SimBiosGet32(Table + 4) != 0 ||
      !DescribesLength(Table, count, Length)) {
    SimBiosSetStatus(Call, BadTable);
    return NULL;
  }
  const SIM_BIOS_ENVIRONMENT* env = &Call->Bios->Environment;
  UINT8* file = (UINT8*)env->Allocate(env->Context, Length);
  if (file == NULL) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return NULL;
  }
  UINT32 offset = 0;
  for (UINT32 i = 0; i < count; i++) {
    const UINT8* entry = Table + kEntries + i * kEntrySize;
    // The lengths add up to Length: each fits 32 bits.
    const UINT32 length = (UINT32)Get64(entry);
    const UINT64 address = Get64(entry + 8);
    const UINT8* block =
        address <= 0xFFFFFFFFull ? SimBiosMap(Call, (UINT32)address, length, SIM_BIOS_STATUS_NOT_SUPPORTED) : NULL;
    // Blocks already copied are discarded with the buffer, and the caller gets NULL.
    if (block == NULL) {
      SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
      env->Free(env->Context, file);
      return NULL;
    }
    CopyMem(file + offset, block, length);
    offset += length;
  }
  return file;
}
