// The virtual clock: Stall, GetTime, the time-stamp counter and timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "hw/Hw.h"
#include "tests/sim/uefi/support/EnvFixture.h"

namespace {

// Value-initialising T zeroes Nanosecond, Daylight and the padding, so only the given fields and
// the unspecified time zone are set.
EFI_TIME Time(UINT16 Year, UINT8 Month, UINT8 Day, UINT8 Hour, UINT8 Minute, UINT8 Second) {
  EFI_TIME T{};
  T.Year = Year;
  T.Month = Month;
  T.Day = Day;
  T.Hour = Hour;
  T.Minute = Minute;
  T.Second = Second;
  T.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return T;
}

struct RollOver {
  const char* Name;
  EFI_TIME Start;
  UINT64 Seconds;
  EFI_TIME Expected;
};

class RollOverTest : public EnvTest, public testing::WithParamInterface<RollOver> {};

TEST_P(RollOverTest, GetTimeAfterStallCarriesEveryField) {
  Env.Clock().SetStartTime(GetParam().Start);
  // Stall takes microseconds as a UINTN. Steps of at most 1000 s (10^9 µs) keep each argument
  // within 32 bits. For example, FortyDays is 3,456,000 s, which takes 3456 stalls.
  for (UINT64 Left = GetParam().Seconds; Left > 0;) {
    const UINT64 Step = std::min<UINT64>(Left, 1000);
    ASSERT_EQ(BS->Stall(static_cast<UINTN>(Step * 1000000)), EFI_SUCCESS);
    Left -= Step;
  }
  EFI_TIME Now{};
  ASSERT_EQ(RT->GetTime(&Now, nullptr), EFI_SUCCESS);
  const EFI_TIME& E = GetParam().Expected;
  EXPECT_EQ(Now.Year, E.Year);
  EXPECT_EQ(Now.Month, E.Month);
  EXPECT_EQ(Now.Day, E.Day);
  EXPECT_EQ(Now.Hour, E.Hour);
  EXPECT_EQ(Now.Minute, E.Minute);
  EXPECT_EQ(Now.Second, E.Second);
  EXPECT_EQ(Now.TimeZone, EFI_UNSPECIFIED_TIMEZONE);
}

// Century: 2100 is divisible by 100 but not by 400, so it is not a leap year and Feb 28 plus one
// day is Mar 1. FortyDays: 6 days to Jan 31, 28 more to Feb 28, and 6 more reach Mar 6.
INSTANTIATE_TEST_SUITE_P(
    Dates, RollOverTest,
    testing::Values(RollOver{"Minute", Time(2024, 3, 10, 10, 59, 59), 1, Time(2024, 3, 10, 11, 0, 0)},
                    RollOver{"Day", Time(2024, 3, 10, 23, 59, 30), 120, Time(2024, 3, 11, 0, 1, 30)},
                    RollOver{"LeapDay", Time(2024, 2, 28, 23, 0, 0), 3600, Time(2024, 2, 29, 0, 0, 0)},
                    RollOver{"NoLeapDay", Time(2023, 2, 28, 23, 0, 0), 3600, Time(2023, 3, 1, 0, 0, 0)},
                    RollOver{"Century", Time(2100, 2, 28, 12, 0, 0), 86400, Time(2100, 3, 1, 12, 0, 0)},
                    RollOver{"Year", Time(2025, 12, 31, 23, 59, 59), 2, Time(2026, 1, 1, 0, 0, 1)},
                    RollOver{"Month30", Time(2025, 4, 30, 12, 0, 0), 43200, Time(2025, 5, 1, 0, 0, 0)},
                    RollOver{"FortyDays", Time(2025, 1, 25, 0, 0, 0), 40 * 86400, Time(2025, 3, 6, 0, 0, 0)}),
    [](const auto& Info) { return std::string(Info.param.Name); });

class ClockTest : public EnvTest {};

// Two reads with nothing in between are identical. Stall(1500) µs then adds exactly 1,500,000 ns.
TEST_F(ClockTest, TimeStandsStillUntilSomethingWaits) {
  EFI_TIME Before{};
  EFI_TIME After{};
  ASSERT_EQ(RT->GetTime(&Before, nullptr), EFI_SUCCESS);
  ASSERT_EQ(RT->GetTime(&After, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(&Before, &After, sizeof(EFI_TIME)), 0);
  BS->Stall(1500);
  ASSERT_EQ(RT->GetTime(&After, nullptr), EFI_SUCCESS);
  EXPECT_EQ(After.Nanosecond, Before.Nanosecond + 1500000u);
}

TEST_F(ClockTest, SetTimeMovesWallClockTime) {
  // The time that was set replaces the clock exactly, including a zero Nanosecond, even though 2.5
  // s had already passed. Feb 30 is not a valid date and is refused.
  BS->Stall(2500000);
  EFI_TIME Wanted = Time(2030, 7, 1, 8, 30, 0);
  ASSERT_EQ(RT->SetTime(&Wanted), EFI_SUCCESS);
  EFI_TIME Now{};
  ASSERT_EQ(RT->GetTime(&Now, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Now.Year, 2030);
  EXPECT_EQ(Now.Hour, 8);
  EXPECT_EQ(Now.Minute, 30);
  EXPECT_EQ(Now.Second, 0);
  EXPECT_EQ(Now.Nanosecond, 0u);
  EFI_TIME Invalid = Time(2030, 2, 30, 0, 0, 0);
  EXPECT_EQ(RT->SetTime(&Invalid), EFI_INVALID_PARAMETER);
}

TEST_F(ClockTest, TscAndCpuTimerAgreeOnTheFrequency) {
  VOID* Interface = nullptr;
  ASSERT_EQ(BS->LocateProtocol(&gEfiCpuArchProtocolGuid, nullptr, &Interface), EFI_SUCCESS);
  auto* Cpu = static_cast<EFI_CPU_ARCH_PROTOCOL*>(Interface);
  UINT64 Start = 0;
  UINT64 Period = 0;
  ASSERT_EQ(Cpu->GetTimerValue(Cpu, 0, &Start, &Period), EFI_SUCCESS);
  // A period of 500000 fs is 0.5 ns per tick. A one-millisecond stall therefore adds 10^12 /
  // 500000 = 2,000,000 ticks. Timer 0 reads the same counter as HwReadTsc, and there is no timer
  // 1.
  EXPECT_EQ(Period, 500000u);  // femtoseconds: 2 GHz
  EXPECT_GT(Start, 0xFFFFFFFFull);
  EXPECT_EQ(HwReadTsc(), Start);
  BS->Stall(1000);
  // One millisecond is 10^12 fs / period ticks.
  EXPECT_EQ(HwReadTsc() - Start, 1000000000000ull / Period);
  UINT64 Value = 0;
  EXPECT_EQ(Cpu->GetTimerValue(Cpu, 1, &Value, &Period), EFI_INVALID_PARAMETER);
}

TEST_F(ClockTest, WaitsBelowAMicrosecondAddUp) {
  const UINT64 Tsc = HwReadTsc();
  // 400 ns is 800 ticks at 2 GHz. Microseconds rounds down, so 1100 ns reads as 1 µs, but nothing
  // below a microsecond is dropped: 2,501,100 ns gives 5,002,200 ticks.
  Env.Clock().AdvanceNanoseconds(400);
  EXPECT_EQ(Env.Clock().Microseconds(), 0u);
  EXPECT_EQ(Env.Clock().Nanoseconds(), 400u);
  EXPECT_EQ(HwReadTsc() - Tsc, 800u);  // 2 GHz
  Env.Clock().AdvanceNanoseconds(700);
  EXPECT_EQ(Env.Clock().Microseconds(), 1u);
  EXPECT_EQ(Env.Clock().Nanoseconds(), 1100u);
  Env.Clock().AdvanceNanoseconds(2500000);
  EXPECT_EQ(Env.Clock().Microseconds(), 2501u);
  EXPECT_EQ(Env.Clock().Nanoseconds(), 2501100u);
  EXPECT_EQ(HwReadTsc() - Tsc, 5002200u);
}

TEST_F(ClockTest, MonotonicCountsOnlyGrow) {
  UINT64 First = 0;
  UINT64 Second = 0;
  // Successive counts differ by one. GetNextHighMonotonicCount moves the upper half, and the next
  // count's upper 32 bits equal the High it returned.
  ASSERT_EQ(BS->GetNextMonotonicCount(&First), EFI_SUCCESS);
  ASSERT_EQ(BS->GetNextMonotonicCount(&Second), EFI_SUCCESS);
  EXPECT_EQ(Second, First + 1);
  UINT32 High = 0;
  ASSERT_EQ(RT->GetNextHighMonotonicCount(&High), EFI_SUCCESS);
  ASSERT_EQ(BS->GetNextMonotonicCount(&Second), EFI_SUCCESS);
  EXPECT_EQ(Second >> 32, High);
}

class TimerTest : public EnvTest {};

TEST_F(TimerTest, WaitingOnATimerMovesTheClockToIt) {
  EFI_EVENT Timer = nullptr;
  // SetTimer counts in 100 ns units, so 5 s is 5 * 10^7. WaitForEvent moves the clock forward by
  // exactly that amount. Index starts at 9, so the check for 0 shows it was written. After the
  // wait the one-shot timer is no longer signalled.
  ASSERT_EQ(BS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Timer), EFI_SUCCESS);
  ASSERT_EQ(BS->SetTimer(Timer, TimerRelative, 5 * 10000000ull), EFI_SUCCESS);  // 5 s in 100 ns
  EXPECT_EQ(BS->CheckEvent(Timer), EFI_NOT_READY);
  const UINT64 Before = Env.Clock().Microseconds();
  UINTN Index = 9;
  ASSERT_EQ(BS->WaitForEvent(1, &Timer, &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 0u);
  EXPECT_EQ(Env.Clock().Microseconds() - Before, 5000000u);
  EXPECT_EQ(BS->CheckEvent(Timer), EFI_NOT_READY);
  EXPECT_EQ(BS->CloseEvent(Timer), EFI_SUCCESS);
}

TEST_F(TimerTest, PeriodicTimerSignalsAgainAfterStall) {
  EFI_EVENT Timer = nullptr;
  ASSERT_EQ(BS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Timer), EFI_SUCCESS);
  // 10000 units is 1 ms, so the timer is not signalled after 999 µs but is signalled at 1000 µs.
  // CheckEvent clears the signal, and another 1000 µs signals it again. Cancelling stops it for
  // good.
  ASSERT_EQ(BS->SetTimer(Timer, TimerPeriodic, 10000), EFI_SUCCESS);  // 1 ms
  BS->Stall(999);
  EXPECT_EQ(BS->CheckEvent(Timer), EFI_NOT_READY);
  BS->Stall(1);
  EXPECT_EQ(BS->CheckEvent(Timer), EFI_SUCCESS);
  BS->Stall(1000);
  EXPECT_EQ(BS->CheckEvent(Timer), EFI_SUCCESS);
  ASSERT_EQ(BS->SetTimer(Timer, TimerCancel, 0), EFI_SUCCESS);
  BS->Stall(5000);
  EXPECT_EQ(BS->CheckEvent(Timer), EFI_NOT_READY);
}

}  // namespace
