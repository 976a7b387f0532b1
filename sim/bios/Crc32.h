// CRC-32 as in IEEE 802.3 and zlib (reflected, polynomial 0xEDB88320,
// initial and final XOR 0xFFFFFFFF): the call log's fingerprint of staged
// bytes and the checksum of the binary profile.
#pragma once
#include "uefi/UefiBaseType.h"

UINT32 SimCrc32(const VOID* Data, UINTN Length);

// Continues a CRC over more bytes: SimCrc32Update(SimCrc32(a), b) equals the
// CRC of a followed by b. Start a fresh one with Crc = 0.
UINT32 SimCrc32Update(UINT32 Crc, const VOID* Data, UINTN Length);
