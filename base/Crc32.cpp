#include "base/Crc32.h"

namespace {

// Slice-by-8: table 0 is the byte-wise table; table k gives the CRC of a
// byte followed by k zero bytes, so eight bytes are folded per step. The
// call log of a rehearsal checksums every block moved, tens of MiB per run.
struct CRC32_TABLES {
  UINT32 Entry[8][256];
};

constexpr CRC32_TABLES MakeTables() {
  CRC32_TABLES tables = {};
  for (UINT32 i = 0; i < 256; i++) {
    UINT32 c = i;
    for (int bit = 0; bit < 8; bit++) {
      c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    tables.Entry[0][i] = c;
  }
  for (UINT32 i = 0; i < 256; i++) {
    for (int k = 1; k < 8; k++) {
      const UINT32 previous = tables.Entry[k - 1][i];
      tables.Entry[k][i] = (previous >> 8) ^ tables.Entry[0][previous & 0xFF];
    }
  }
  return tables;
}

// Built by the compiler: constant data, no start-up code in the image.
constexpr CRC32_TABLES kTables = MakeTables();

UINT32 ReadLe32At(const UINT8* p) {
  return (UINT32)p[0] | ((UINT32)p[1] << 8) | ((UINT32)p[2] << 16) | ((UINT32)p[3] << 24);
}

}  // namespace

UINT32 CalculateCrc32Update(UINT32 Crc, const VOID* Data, UINTN Length) {
  const UINT8* p = (const UINT8*)Data;
  UINT32 c = ~Crc;
  while (Length >= 8) {
    const UINT32 low = ReadLe32At(p) ^ c;
    const UINT32 high = ReadLe32At(p + 4);
    c = kTables.Entry[7][low & 0xFF] ^ kTables.Entry[6][(low >> 8) & 0xFF] ^ kTables.Entry[5][(low >> 16) & 0xFF] ^
        kTables.Entry[4][low >> 24] ^ kTables.Entry[3][high & 0xFF] ^ kTables.Entry[2][(high >> 8) & 0xFF] ^
        kTables.Entry[1][(high >> 16) & 0xFF] ^ kTables.Entry[0][high >> 24];
    p += 8;
    Length -= 8;
  }
  while (Length-- > 0) {
    c = kTables.Entry[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  }
  return ~c;
}

UINT32 CalculateCrc32(const VOID* Data, UINTN Length) { return CalculateCrc32Update(0, Data, Length); }
