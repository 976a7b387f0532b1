#include <gtest/gtest.h>

#include <array>
#include <string>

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

}  // namespace
