#include "base/Crc32.h"

namespace {

struct CRC32_TABLE {
  UINT32 Entry[256];
};

constexpr CRC32_TABLE MakeTable() {
  CRC32_TABLE table = {};
  for (UINT32 i = 0; i < 256; i++) {
    UINT32 c = i;
    for (int bit = 0; bit < 8; bit++) {
      c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    table.Entry[i] = c;
  }
  return table;
}

// Built by the compiler: constant data, no start-up code in the image.
constexpr CRC32_TABLE kTable = MakeTable();

}  // namespace

UINT32 CalculateCrc32Update(UINT32 Crc, const VOID* Data, UINTN Length) {
  const UINT8* p = (const UINT8*)Data;
  UINT32 c = ~Crc;
  for (UINTN i = 0; i < Length; i++) {
    c = kTable.Entry[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  }
  return ~c;
}

UINT32 CalculateCrc32(const VOID* Data, UINTN Length) { return CalculateCrc32Update(0, Data, Length); }
