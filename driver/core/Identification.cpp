#include "driver/core/DriverEntry.h"

#include "driver/core/BytePattern.h"

// Kept in writable data: the entry point rewrites the first byte of the
// block at every start, which keeps the block a live part of the image.
// The other 19 bytes are fixed for every build of this driver and every
// capsule made for it.
DRIVER_IDENTIFICATION gDriverIdentification = {
    {'I', '#', 'E', 'F', 'I', '#', 'D', 'R', 'V', '_', '1', '.', '2', 'd', 0, 0},
    {'$', 0x7E, 0x1D, 0xC3, 0x58, 0xA6, 0x02, 0x9B, 0xF4, 0x31, 0x6C, 0xE0, 0x47, 0x8D, 0x15, 0xBA, 0x73, 0x2F,
     0xD9, 0x64},
};

BOOLEAN CarriesDriverIdentification(const UINT8* File, UINTN Length) {
  UINTN offset = 0;
  return File != NULL &&
         FindBytePattern(File, Length, gDriverIdentification.Block, DRIVER_IDENTIFICATION_LENGTH, &offset, NULL);
}
