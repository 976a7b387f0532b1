// The millisecond timer on the virtual clock, and the millisecond delay.
#include "base/UefiGlobals.h"
#include "driver/core/Timer.h"
#include "tests/driver/core/DriverHarness.h"

namespace {
using drivertest::DriverTest;

class TimerTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UseDriverDirectly();
  }
};

// The clock advances in microseconds and the slots hold milliseconds. After 1,500,000 us, slot 7
// reads 1500, and 250,000 us later slot 255 reads 1750. Slot 8 was never sampled, so it reads 0.
TEST_F(TimerTest, SlotsHoldMillisecondsSinceStart) {
  StartTimer();
  Env.Clock().Advance(1500000);
  SampleTimer(7);
  Env.Clock().Advance(250000);
  SampleTimer(255);

  EXPECT_EQ(TimerSlot(7), 1500u);
  EXPECT_EQ(TimerSlot(255), 1750u);
  EXPECT_EQ(TimerSlot(8), 0u);
}

TEST_F(TimerTest, StartClearsTheSlots) {
  StartTimer();
  Env.Clock().Advance(2000000);
  SampleTimer(1);

  StartTimer();

  EXPECT_EQ(TimerSlot(1), 0u);
}

// DelayMs(250) moves the virtual clock by exactly 250 x 1000 us.
TEST_F(TimerTest, DelayStallsOneMillisecondAtATime) {
  const UINT64 before = Env.Clock().Microseconds();

  DelayMs(250);

  EXPECT_EQ(Env.Clock().Microseconds() - before, 250000u);
}

// Uninstalls the CPU architecture protocol from its first handle before StartTimer, so the timer's
// lookup fails. Transcripts are cleared first, so the failure message is the only screen output,
// and the sampled slot stays 0.
TEST_F(TimerTest, WithoutTheCpuProtocolReadingsStayZero) {
  EFI_CPU_ARCH_PROTOCOL* cpu = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&gEfiCpuArchProtocolGuid, nullptr, reinterpret_cast<VOID**>(&cpu)), EFI_SUCCESS);
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  ASSERT_EQ(gBS->LocateHandleBuffer(ByProtocol, &gEfiCpuArchProtocolGuid, nullptr, &count, &handles), EFI_SUCCESS);
  ASSERT_EQ(gBS->UninstallProtocolInterface(handles[0], &gEfiCpuArchProtocolGuid, cpu), EFI_SUCCESS);
  gBS->FreePool(handles);
  Env.Screen().ClearTranscripts();

  StartTimer();
  Env.Clock().Advance(1000000);
  SampleTimer(0);

  EXPECT_EQ(Env.Screen().RawTranscript(), "Locate protocol failed\r\n");
  EXPECT_EQ(TimerSlot(0), 0u);
}
}  // namespace
