#include "base/Crc32.h"

#include <gtest/gtest.h>

namespace {

TEST(CalculateCrc32, MatchesTheIeeeCheckValueAndContinues) {
  const char text[] = "123456789";
  EXPECT_EQ(0xCBF43926u, CalculateCrc32(text, 9));
  EXPECT_EQ(0u, CalculateCrc32(text, 0));
  EXPECT_EQ(0xCBF43926u, CalculateCrc32Update(CalculateCrc32(text, 4), text + 4, 5));
}

}  // namespace
