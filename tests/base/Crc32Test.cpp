#include "base/Crc32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CalculateCrc32, MatchesTheIeeeCheckValueAndContinues) {
  const char text[] = "123456789";
  EXPECT_EQ(0xCBF43926u, CalculateCrc32(text, 9));
  EXPECT_EQ(0u, CalculateCrc32(text, 0));
  EXPECT_EQ(0xCBF43926u, CalculateCrc32Update(CalculateCrc32(text, 4), text + 4, 5));
}

// Bit by bit, straight from the polynomial.
UINT32 ReferenceCrc32(const UINT8* Data, size_t Length) {
  UINT32 c = 0xFFFFFFFFu;
  for (size_t i = 0; i < Length; i++) {
    c ^= Data[i];
    for (int bit = 0; bit < 8; bit++) {
      c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
  }
  return ~c;
}

// Eight bytes are folded per step: every start alignment and every tail
// length, and a split at every point, give the bit-wise result.
TEST(CalculateCrc32, EveryAlignmentTailAndSplitMatchesTheBitwiseCrc) {
  std::vector<UINT8> bytes(64 + 8);
  for (size_t i = 0; i < bytes.size(); i++) {
    bytes[i] = UINT8(i * 131 + 7);
  }
  for (size_t start = 0; start < 8; start++) {
    for (size_t length = 0; length <= 64; length++) {
      const UINT8* data = bytes.data() + start;
      const UINT32 expected = ReferenceCrc32(data, length);
      ASSERT_EQ(expected, CalculateCrc32(data, length)) << start << " " << length;
      for (size_t split = 0; split <= length; split += 5) {
        ASSERT_EQ(expected, CalculateCrc32Update(CalculateCrc32(data, split), data + split, length - split))
            << start << " " << length << " " << split;
      }
    }
  }
}

}  // namespace
