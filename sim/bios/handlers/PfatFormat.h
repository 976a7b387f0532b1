// The PFAT block format of the simulated platform: what the fixture builder
// writes into a PFAT image and what the simulated BIOS verifies when a
// combined block (header entry, data block, certificate entry) arrives
// through 42h. The driver never looks inside an entry; only the two
// 32-byte section headers are shared with it. Freestanding.
#pragma once
#include "uefi/UefiBaseType.h"

#define PFAT_SECTION_HEADER_SIZE 32
#define PFAT_SIGNATURE_SIZE 8
// "$PFATHDR" / "$PFATCER" section headers: magic at 0, the block count at
// 12, the entry size at 16, and at 20 the ROM block size (header section)
// or the image checksum (certificate section).
#define PFAT_SECTION_COUNT_OFFSET 12
#define PFAT_SECTION_ENTRY_SIZE_OFFSET 16
#define PFAT_SECTION_VALUE_OFFSET 20

#define PFAT_HEADER_ENTRY_SIGNATURE "$PFBLKHD"
#define PFAT_CERTIFICATE_ENTRY_SIGNATURE "$PFBLKCR"

#pragma pack(push, 1)
// Names the block it travels with.
struct PFAT_HEADER_ENTRY {
  CHAR8 Signature[PFAT_SIGNATURE_SIZE];
  UINT32 Index;
  UINT32 FlashAddress;  // in the 4 GiB space
  UINT32 DataSize;
  UINT32 HeaderEntrySize;
  UINT32 CertificateEntrySize;
  UINT32 Reserved;
};

// Vouches for the data block: PfatBlockChecksum of its bytes.
struct PFAT_CERTIFICATE_ENTRY {
  CHAR8 Signature[PFAT_SIGNATURE_SIZE];
  UINT32 Index;
  UINT32 DataChecksum;
  UINT32 Reserved[4];
};
#pragma pack(pop)
static_assert(sizeof(PFAT_HEADER_ENTRY) == 32, "PFAT header entry layout");
static_assert(sizeof(PFAT_CERTIFICATE_ENTRY) == 32, "PFAT certificate entry layout");

// 32-bit FNV-1a: cheap, and any changed byte changes it.
inline UINT32 PfatBlockChecksum(const UINT8* Data, UINT32 Length) {
  UINT32 hash = 0x811C9DC5u;
  for (UINT32 i = 0; i < Length; i++) {
    hash = (hash ^ Data[i]) * 0x01000193u;
  }
  return hash;
}

// The results the simulated BIOS keeps for 41h 5Ah.
#define PFAT_RESULT_SUCCESS 0x0ull
#define PFAT_RESULT_BAD_BLOCK 0x8000000000000001ull        // sizes or signatures do not agree
#define PFAT_RESULT_BAD_CERTIFICATE 0x8000000000000002ull  // checksum mismatch
#define PFAT_RESULT_OUT_OF_RANGE 0x8000000000000003ull     // outside the BIOS region
#define PFAT_RESULT_WRITE_FAILED 0x8000000000000004ull     // locked, or the flash refused
