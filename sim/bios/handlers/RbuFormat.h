// The RBU file as the simulated OEM secure BIOS checks it and the fixture
// builder writes it: "$RBU", the header size byte h at 4, optionally a
// "$BIS" server block at h whose u16 length b is at h + 4, the raw FD, then
// the FD checksum (over the bytes from h to the trailer) and the Entire
// checksum (over every byte but the last 4). Freestanding.
#pragma once
#include "base/Crc32.h"
#include "uefi/UefiBaseType.h"

#define SIM_RBU_SIGNATURE "$RBU"
#define SIM_RBU_SERVER_SIGNATURE "$BIS"
#define SIM_RBU_SIGNATURE_SIZE 4
#define SIM_RBU_HEADER_SIZE_OFFSET 4
#define SIM_RBU_SERVER_LENGTH_OFFSET 4
#define SIM_RBU_TRAILER_SIZE 8

struct SIM_RBU_LAYOUT {
  UINT32 HeaderSize;       // h
  UINT32 ServerLength;     // b, 0 without a server block
  UINT32 RawOffset;        // h + b
  UINT32 RawLength;
  UINT32 StoredFd;
  UINT32 StoredEntire;
};

// The CRC-32 of IEEE 802.3 without its final inversion; 0 for no bytes.
inline UINT32 SimRbuChecksum(const UINT8* Data, UINT32 Length) {
  return Data == NULL || Length == 0 ? 0 : ~CalculateCrc32(Data, Length);
}

// FALSE unless File begins with "$RBU" and every length it states lies
// inside its Length bytes.
BOOLEAN SimRbuParse(const UINT8* File, UINT32 Length, SIM_RBU_LAYOUT* Layout);

// Both stored checksums match the file (parsed by SimRbuParse).
BOOLEAN SimRbuChecksumsMatch(const UINT8* File, UINT32 Length, const SIM_RBU_LAYOUT* Layout);
