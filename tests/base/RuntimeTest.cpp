// The IA-32 images' 64-bit division, held against the host's native
// division over the edges of both operands.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/runtime/Div64.h"

namespace {

const UINT64 kUnsignedOperands[] = {
    0,
    1,
    2,
    3,
    10,
    0x7FFFFFFF,
    0x80000000,
    0xFFFFFFFF,
    0x100000000ull,
    0x100000001ull,
    0x1FFFFFFFFull,
    0x123456789ABCDEFull,
    0x7FFFFFFFFFFFFFFFull,
    0x8000000000000000ull,
    0x8000000000000001ull,
    0xFFFFFFFF00000000ull,
    0xFFFFFFFFFFFFFFFEull,
    0xFFFFFFFFFFFFFFFFull,
};

TEST(UnsignedDivision, MatchesNativeForEveryPairOfEdges) {
  for (UINT64 n : kUnsignedOperands) {
    for (UINT64 d : kUnsignedOperands) {
      if (d == 0) {
        continue;
      }
      UINT64 r = 0;
      EXPECT_EQ(BaseRtDivModU64(n, d, &r), n / d) << n << " / " << d;
      EXPECT_EQ(r, n % d) << n << " % " << d;
      EXPECT_EQ(BaseRtDivU64(n, d), n / d);
      EXPECT_EQ(BaseRtRemU64(n, d), n % d);
    }
  }
}

TEST(SignedDivision, TruncatesTowardZeroLikeNative) {
  std::vector<INT64> operands = {INT64_MIN, INT64_MIN + 1, -0x100000001ll, -0x100000000ll, -0xFFFFFFFFll,
                                 -10,       -3,            -1,             0,              1,
                                 3,         10,            0xFFFFFFFFll,   0x100000000ll,  INT64_MAX};
  for (INT64 n : operands) {
    for (INT64 d : operands) {
      // Division by zero, and INT64_MIN / -1 which has no INT64 result.
      if (d == 0 || (n == INT64_MIN && d == -1)) {
        continue;
      }
      EXPECT_EQ(BaseRtDivS64(n, d), n / d) << n << " / " << d;
      EXPECT_EQ(BaseRtRemS64(n, d), n % d) << n << " % " << d;
    }
  }
}

TEST(UnsignedDivision, WalksEveryDividendBitAgainstAHighDivisor) {
  // A divisor with its top bit set makes the partial remainder overflow 64
  // bits in the middle of the division.
  const UINT64 d = 0xC000000000000001ull;
  for (int bit = 0; bit < 64; bit++) {
    UINT64 n = ~0ull >> bit;
    UINT64 r = 0;
    EXPECT_EQ(BaseRtDivModU64(n, d, &r), n / d) << n;
    EXPECT_EQ(r, n % d) << n;
  }
}

}  // namespace
