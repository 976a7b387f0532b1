#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/BaseMemory.h"

namespace {

std::string Bytes(const UINT8* p, size_t n) { return std::string((const char*)p, n); }

TEST(CopyMem, OverlappingRangesCopyAsIfThroughATemporary) {
  struct {
    int Destination, Source, Length;
    const char* Expected;
  } const kCases[] = {
      {2, 0, 6, "ababcdefijkl"},  // destination after source
      {0, 2, 6, "cdefghghijkl"},  // destination before source
      {0, 0, 12, "abcdefghijkl"},
      {3, 1, 0, "abcdefghijkl"},
  };
  for (const auto& c : kCases) {
    UINT8 buffer[12];
    std::copy_n("abcdefghijkl", 12, buffer);
    EXPECT_EQ(CopyMem(buffer + c.Destination, buffer + c.Source, c.Length), buffer + c.Destination);
    EXPECT_EQ(Bytes(buffer, 12), c.Expected) << c.Destination << "<-" << c.Source;
  }
}

TEST(CopyMem, ZeroLengthAcceptsNullPointers) { EXPECT_EQ(CopyMem(nullptr, nullptr, 0), nullptr); }

TEST(SetMem, FillsExactlyTheRange) {
  UINT8 buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  SetMem(buffer + 2, 3, 0xAB);
  EXPECT_EQ(Bytes(buffer, 8), Bytes(std::array<UINT8, 8>{1, 1, 0xAB, 0xAB, 0xAB, 1, 1, 1}.data(), 8));
  ZeroMem(buffer, 4);
  EXPECT_EQ(Bytes(buffer, 8), Bytes(std::array<UINT8, 8>{0, 0, 0, 0, 0xAB, 1, 1, 1}.data(), 8));
}

TEST(SetMem16, FillsWholeWordsOnly) {
  UINT16 buffer[4] = {7, 7, 7, 7};
  SetMem16(buffer, 5, 0x1234);  // two whole words; the odd byte is left alone
  EXPECT_EQ(buffer[0], 0x1234);
  EXPECT_EQ(buffer[1], 0x1234);
  EXPECT_EQ(buffer[2], 7);
}

TEST(CompareMem, GivesTheFirstDifferingBytePair) {
  const UINT8 a[] = {1, 2, 0xF0, 4};
  const UINT8 b[] = {1, 2, 0x10, 9};
  EXPECT_EQ(CompareMem(a, b, 2), 0);
  EXPECT_EQ(CompareMem(a, b, 4), 0xF0 - 0x10);
  EXPECT_EQ(CompareMem(b, a, 4), 0x10 - 0xF0);
  EXPECT_EQ(CompareMem(a, b, 0), 0);
}

struct ScanCase {
  const char* Name;
  UINT8 Value;
  UINT8 Background;  // every other byte
};

class ScanMem8Test : public testing::TestWithParam<ScanCase> {};

// Every start alignment, every length up to a few words and every place
// of the byte (or none): the word loop, the byte loops before and after
// it, and the hand-over between them. The buffer is exactly as long as
// the scan, so a read past it is caught by the sanitiser.
TEST_P(ScanMem8Test, FindsTheFirstMatchAtEveryPlaceAndAlignment) {
  const ScanCase& c = GetParam();
  for (size_t skew = 0; skew < 2 * sizeof(UINTN); skew++) {
    for (size_t length = 0; length <= 5 * sizeof(UINTN); length++) {
      for (size_t at = 0; at <= length; at++) {  // at == length: not there
        std::vector<UINT8> buffer(skew + length, c.Background);
        if (at < length) {
          buffer[skew + at] = c.Value;
          // A second match later must not win.
          if (at + 1 < length) {
            buffer[skew + length - 1] = c.Value;
          }
        }
        const UINT8* start = buffer.data() + skew;
        const VOID* expected = at < length ? start + at : nullptr;
        ASSERT_EQ(ScanMem8(start, length, c.Value), expected) << "skew " << skew << " length " << length << " at " << at;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, ScanMem8Test,
                         testing::Values(ScanCase{"Dollar", '$', 0xFF}, ScanCase{"Zero", 0x00, 0x01},
                                         ScanCase{"HighBit", 0x80, 0x00}, ScanCase{"AllOnes", 0xFF, 0x7F},
                                         // neighbours that differ from the value in one bit
                                         ScanCase{"NearMiss", 0x24, 0x25}, ScanCase{"LowNearMiss", 0x01, 0x81}),
                         [](const testing::TestParamInfo<ScanCase>& Info) { return Info.param.Name; });

TEST(ScanMem8, EmptyRangeHoldsNothing) {
  const UINT8 byte = 7;
  EXPECT_EQ(ScanMem8(&byte, 0, 7), nullptr);
}

TEST(ScanMem8, LongRunFindsTheLastByte) {
  std::vector<UINT8> buffer(1 << 16, 0xFF);
  buffer.back() = '$';
  EXPECT_EQ(ScanMem8(buffer.data(), buffer.size(), '$'), buffer.data() + buffer.size() - 1);
  EXPECT_EQ(ScanMem8(buffer.data(), buffer.size() - 1, '$'), nullptr);
}

}  // namespace
