// 64-bit helpers, the time-stamp counter and port I/O, the last two
// through a recording machine behind hw/.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/BaseLib.h"
#include "base/IoLib.h"
#include "hw/HostSimMachine.h"

namespace {

TEST(DivU64x32, QuotientAndRemainder) {
  // Each case is checked through all three division helpers. For example, 0xFFFFFFFF × 0x100000001
  // is exactly 2^64−1, giving remainder 0, and 3 × 0x55555555 + 1 is 0x100000000.
  struct {
    UINT64 Dividend;
    UINT32 Divisor;
    UINT64 Quotient;
    UINT32 Remainder;
  } const kCases[] = {
      {0, 7, 0, 0},
      {1000, 1000, 1, 0},
      {0x100000000ull, 3, 0x55555555, 1},
      {~0ull, 0xFFFFFFFF, 0x100000001ull, 0},
      {~0ull, 10, 1844674407370955161ull, 5},
      {5, 9, 0, 5},
  };
  for (const auto& c : kCases) {
    // Starts at a value no case expects, so a remainder that was never written shows up as a
    // mismatch.
    UINT32 remainder = 0xDEAD;
    EXPECT_EQ(DivU64x32(c.Dividend, c.Divisor), c.Quotient);
    EXPECT_EQ(DivU64x32Remainder(c.Dividend, c.Divisor, &remainder), c.Quotient);
    EXPECT_EQ(remainder, c.Remainder);
    EXPECT_EQ(ModU64x32(c.Dividend, c.Divisor), c.Remainder);
  }
  // A null remainder pointer is accepted, and the quotient is still returned.
  EXPECT_EQ(DivU64x32Remainder(10, 3, nullptr), 3u);
}

TEST(MultU64x32, WrapsModulo2To64) {
  EXPECT_EQ(MultU64x32(0x100000000ull, 0x10), 0x1000000000ull);
  // 2 × (2^64−1) is 2^65−2, which wraps to 2^64−2.
  EXPECT_EQ(MultU64x32(0xFFFFFFFFFFFFFFFFull, 2), 0xFFFFFFFFFFFFFFFEull);
}

TEST(Shifts, CountsOf64OrMoreGiveZero) {
  EXPECT_EQ(LShiftU64(1, 63), 0x8000000000000000ull);
  EXPECT_EQ(RShiftU64(0x8000000000000000ull, 63), 1u);
  EXPECT_EQ(LShiftU64(0x80000001ull, 32), 0x8000000100000000ull);
  // Shift counts of 64 or more give 0 instead of depending on the processor's masking of the
  // count.
  EXPECT_EQ(LShiftU64(~0ull, 64), 0u);
  EXPECT_EQ(RShiftU64(~0ull, 200), 0u);
}

// Records every port access and answers reads from a fixed table.
struct Recorder {
  struct Access {
    bool Write;
    UINT16 Port;
    UINT8 Width;
    UINT32 Value;
    bool operator==(const Access& o) const {
      return Write == o.Write && Port == o.Port && Width == o.Width && Value == o.Value;
    }
  };
  std::vector<Access> Log;
  UINT64 Tsc = 0x123456789ull;
  HW_HOST_SIM_MACHINE Machine{};
  // The machine that was installed before, restored by the destructor, so each test leaves the
  // global hook as it found it.
  const HW_HOST_SIM_MACHINE* Previous;

  Recorder() {
    Machine.Context = this;
    Machine.IoRead = [](void* self, UINT16 port, UINT8 width) -> UINT32 {
      // A read answers with the low width bytes of 0xA5A5A5A5: width 1 shifts right by 24 to give
      // 0xA5, width 2 gives 0xA5A5 and width 4 gives the whole word.
      UINT32 value = 0xA5A5A5A5u >> (32 - 8 * width);
      ((Recorder*)self)->Log.push_back({false, port, width, value});
      return value;
    };
    Machine.IoWrite = [](void* self, UINT16 port, UINT8 width, UINT32 value) {
      ((Recorder*)self)->Log.push_back({true, port, width, value});
    };
    Machine.ReadTsc = [](void* self) { return ((Recorder*)self)->Tsc; };
    // Installing returns the machine it replaces, which the destructor puts back.
    Previous = HwHostSimInstall(&Machine);
  }
  ~Recorder() { HwHostSimInstall(Previous); }
};

TEST(IoLib, EachWidthReachesTheMachineOnce) {
  Recorder machine;
  EXPECT_EQ(IoRead8(0x71), 0xA5);
  EXPECT_EQ(IoRead16(0xCFC), 0xA5A5);
  EXPECT_EQ(IoRead32(0xCFC), 0xA5A5A5A5u);
  // The write helpers return the value they wrote.
  EXPECT_EQ(IoWrite8(0xB2, 0xEF), 0xEF);
  EXPECT_EQ(IoWrite16(0x80, 0x1234), 0x1234);
  EXPECT_EQ(IoWrite32(0xCF8, 0x80000000u), 0x80000000u);
  const std::vector<Recorder::Access> expected = {
      {false, 0x71, 1, 0xA5},  {false, 0xCFC, 2, 0xA5A5},     {false, 0xCFC, 4, 0xA5A5A5A5u},
      {true, 0xB2, 1, 0xEF},   {true, 0x80, 2, 0x1234},       {true, 0xCF8, 4, 0x80000000u},
  };
  // One record per call, in call order, shows that each access reached the machine exactly once
  // with its port, width and value.
  EXPECT_EQ(machine.Log, expected);
}

TEST(AsmReadTsc, ReadsTheMachineCounter) {
  Recorder machine;
  EXPECT_EQ(AsmReadTsc(), 0x123456789ull);
  // Changing the counter between reads shows it is read again on every call, and a value above 32
  // bits shows all 64 bits pass through.
  machine.Tsc = 0xFFFFFFFF00000001ull;
  EXPECT_EQ(AsmReadTsc(), 0xFFFFFFFF00000001ull);
}

}  // namespace
