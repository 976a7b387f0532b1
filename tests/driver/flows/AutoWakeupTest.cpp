// The wake-up alarm as the RTC holds it afterwards: alarm registers 1, 3
// and 5 in the RTC's data format, status register B with the alarm
// interrupt enabled and updates running.
#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/flows/Completion.h"
#include "tests/driver/smi/TeluxHarness.h"

namespace {
using testing::HasSubstr;

// Register numbers of the RTC's alarm seconds, minutes and hours and of status register B, as read
// back through the simulated RTC.
const UINT8 kAlarmSeconds = 1;
const UINT8 kAlarmMinutes = 3;
const UINT8 kAlarmHours = 5;
const UINT8 kStatusB = 0x0B;

class AutoWakeupTest : public smitest::TeluxTest {
 protected:
  void SetUp() override {
    TeluxTest::SetUp();
    // Action 1 plans a shutdown after flashing; without it AutoWakeup declines unless -s is given,
    // as the plan cases show.
    gSettings.FlashComplete.Action = 1;
  }

  // The date is fixed at the last day of the year, so a wake time past midnight also crosses into
  // a new year.
  void StartAt(UINT8 Hour, UINT8 Minute, UINT8 Second) {
    EFI_TIME start = {};
    start.Year = 2026;
    start.Month = 12;
    start.Day = 31;
    start.Hour = Hour;
    start.Minute = Minute;
    start.Second = Second;
    start.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
    Env.Clock().SetStartTime(start);
  }

  UINT8 Rtc(UINT8 Register) { return Env.Machine().Rtc().Register(Register); }
};

struct AlarmCase {
  const char* Name;
  UINT8 StatusB;
  UINT8 Hour, Minute, Second;
  UINT32 Interval;
  UINT8 AlarmHour, AlarmMinute, AlarmSecond;  // as written to the RTC
  const char* Lines;                          // from the RTC line on
};

class AutoWakeupAlarmTest : public AutoWakeupTest, public testing::WithParamInterface<AlarmCase> {};

// Status B selects the format: 0x02 is 24-hour BCD, 0x06 24-hour binary, 0x00 12-hour BCD and 0x04
// 12-hour binary.
TEST_P(AutoWakeupAlarmTest, WritesAlarmInRtcFormat) {
  const AlarmCase& c = GetParam();
  StartAt(c.Hour, c.Minute, c.Second);
  Env.Machine().Rtc().SetRegister(kStatusB, c.StatusB);

  EXPECT_TRUE(AutoWakeup(c.Interval));

  EXPECT_EQ(Rtc(kAlarmHours), c.AlarmHour);
  EXPECT_EQ(Rtc(kAlarmMinutes), c.AlarmMinute);
  EXPECT_EQ(Rtc(kAlarmSeconds), c.AlarmSecond);
  // Bit 0x20 enables the alarm interrupt; the format bits already in status B are kept.
  EXPECT_EQ(Rtc(kStatusB), UINT8(c.StatusB | 0x20));  // alarm on, updates running
  EXPECT_THAT(DebugLog(), HasSubstr(c.Lines));
}

// PastMidnightBcd: 23:59:30 is 86370 s, plus 120 is 86490, less one day is 90, so 0:01:30, written
// as 0x00, 0x01, 0x30; its RTC line prints the BCD bytes 0x23, 0x59, 0x30 as the decimals
// 35:89:48. TwelveHourPm: 13:30 in 12-hour BCD has hour 0x81, the PM bit 0x80 plus 1.
// WholeDaysFallAway: three days and 60 s after 23:00 leaves 82860 s, 23:01:00.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoWakeupAlarmTest,
    testing::Values(
        AlarmCase{"PastMidnightBcd", 0x02, 23, 59, 30, 120, 0x00, 0x01, 0x30,
                  " RTC 35:89:48 (86370)\r\n Day + 1 (90)\r\n SET  0: 1:30 (90)\r\n BCD  0: 1:48\r\n"},
        AlarmCase{"ToMidnightBcd", 0x02, 23, 58, 0, 120, 0x00, 0x00, 0x00,
                  " Day + 1 (0)\r\n SET  0: 0: 0 (0)\r\n BCD  0: 0: 0\r\n"},
        AlarmCase{"FortyFiveMinutesBcd", 0x02, 12, 0, 0, 2700, 0x12, 0x45, 0x00,
                  " RTC 18: 0: 0 (43200)\r\n SET 12:45: 0 (45900)\r\n BCD 18:69: 0\r\n"},
        AlarmCase{"FortyFiveMinutesBinary", 0x06, 12, 0, 0, 2700, 12, 45, 0,
                  " RTC 12: 0: 0 (43200)\r\n SET 12:45: 0 (45900)\r\n"},
        AlarmCase{"PastMidnightBinary", 0x06, 23, 59, 30, 120, 0, 1, 30, " Day + 1 (90)\r\n SET  0: 1:30 (90)\r\n"},
        AlarmCase{"TwelveHourPm", 0x00, 12, 30, 0, 3600, 0x81, 0x30, 0x00, " SET 13:30: 0 (48600)\r\n"},
        AlarmCase{"TwelveHourMidnight", 0x04, 23, 30, 0, 1800, 12, 0, 0, " SET  0: 0: 0 (0)\r\n"},
        AlarmCase{"WholeDaysFallAway", 0x02, 23, 0, 0, 3 * 86400 + 60, 0x23, 0x01, 0x00,
                  " Day + 1 (82860)\r\n SET 23: 1: 0 (82860)\r\n"}),
    [](const testing::TestParamInfo<AlarmCase>& Info) { return std::string(Info.param.Name); });

// 10:00 plus 120 s stays within the day, so no Day line is written.
TEST_F(AutoWakeupTest, DayLineOnlyWhenMidnightPasses) {
  StartAt(10, 0, 0);

  EXPECT_TRUE(AutoWakeup(120));

  EXPECT_EQ(DebugLog(), "[AutoWakeup] enable 10:00:00\r\n RTC 16: 0: 0 (36000)\r\n SET 10: 2: 0 (36120)\r\n"
                        " BCD 16: 2: 0\r\n");
}

// Configured is the FlashComplete action, S is the -s option, and Set says whether an alarm is
// expected.
struct PlanCase {
  UINT32 Configured;
  bool S;
  bool Set;
};

class AutoWakeupPlanTest : public AutoWakeupTest, public testing::WithParamInterface<PlanCase> {};

TEST_P(AutoWakeupPlanTest, AlarmOnlyWhenShutdownPlanned) {
  const PlanCase& c = GetParam();
  StartAt(8, 15, 0);
  gSettings.FlashComplete.Action = c.Configured;
  gOptions.Flags[OptionS] = c.S;

  EXPECT_EQ(AutoWakeup(60), c.Set);

  // 8:15:00 plus 60 s gives minutes 0x16 in BCD; status B starts at 0x02 and gains 0x20 only when
  // the alarm is written.
  EXPECT_EQ(Rtc(kAlarmMinutes), c.Set ? 0x16 : 0x00);
  EXPECT_EQ(Rtc(kStatusB), c.Set ? 0x22 : 0x02);
  if (!c.Set) {
    EXPECT_EQ(DebugLog(), "[AutoWakeup] enable 08:15:00\r\n action |NOT| shutdown\r\n");
  }
}

// An alarm is written when the configured action is 1 or -s is given; actions 0 and 2 without -s
// leave the RTC untouched.
INSTANTIATE_TEST_SUITE_P(Plans, AutoWakeupPlanTest,
                         testing::Values(PlanCase{1, false, true}, PlanCase{2, true, true}, PlanCase{0, true, true},
                                         PlanCase{2, false, false}, PlanCase{0, false, false}));

}  // namespace
