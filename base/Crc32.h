// CRC-32 as in IEEE 802.3 and zlib (reflected, polynomial 0xEDB88320,
// initial and final XOR 0xFFFFFFFF). The RBU image checksum is its
// complement; the simulated platform fingerprints staged bytes and its
// binary profile with it.
#pragma once
#include "uefi/UefiBaseType.h"

UINT32 CalculateCrc32(const VOID* Data, UINTN Length);

// Continues a CRC over more bytes: CalculateCrc32Update(CalculateCrc32(a), b)
// equals the CRC of a followed by b. Start a fresh one with Crc = 0.
UINT32 CalculateCrc32Update(UINT32 Crc, const VOID* Data, UINTN Length);
