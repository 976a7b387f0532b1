// The BIOS command filter as the command line reads it: bit n of byte m
// set permits the option assigned to (m, n).
#pragma once
#include "driver/smi/Platform.h"
#include "uefi/UefiBaseType.h"

// An entry that belongs to no filter bit carries this mark.
#define FILTER_BIT_NONE 0x81

// Whether Table permits (Byte, Bit). Only the first Count bytes of the
// table are read, Count bounded by the table. A byte holds bits 0-7: the
// mark of an entry without a bit, and any other value, names no bit.
inline BOOLEAN IsFilterBitSet(const COMMAND_FILTER_TABLE* Table, UINT32 Count, UINT8 Byte, UINT8 Bit) {
  if (Count > COMMAND_FILTER_BITS_SIZE) {
    Count = COMMAND_FILTER_BITS_SIZE;
  }
  if (Bit >= 8 || Byte >= Count) {
    return FALSE;
  }
  return (Table->Bits[Byte] & (1u << Bit)) != 0;
}
