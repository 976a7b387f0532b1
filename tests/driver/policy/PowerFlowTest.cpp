// What surrounds the power rules: the flow kind's banner and pause, the
// CommonFlash hand-over, the debug log a developer reads, and a power
// state that changed before the handshake.
#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver/flows/FlowKind.h"
#include "driver/policy/CommonFlash.h"
#include "driver/policy/Power.h"
#include "driver/smi/Platform.h"
#include "sim/bios/Faults.h"
#include "tests/driver/policy/PowerHarness.h"

namespace {
using namespace powertest;
using testing::HasSubstr;
using testing::Not;

// The banner fills the first five rows, with the title on row 2.
const std::vector<std::string> kBannerRows = {"", "", "                Orvanta Zephrun (Kestrune) Version 1.3p", "", ""};

TEST_F(PowerTest, ShellFlowShowsTheBannerFirstAndDoesNotPause) {
  // On this profile the power state is AC 0 and battery 50, so the check fails.
  Prepare({"legacy-8m", 0, 50, 20});
  SetFlowKind(FlowKindShell);
  const UINT64 before = Env.Clock().Microseconds();

  EXPECT_FALSE(CheckPowerStatus());

  for (size_t row = 0; row < kBannerRows.size(); row++) {
    EXPECT_EQ(Env.Screen().RowText(row), kBannerRows[row]) << "row " << row;
  }
  // In the shell flow the box is expected below the banner rows.
  ExpectBox({&kW4, 0}, kBannerRows.size());
  // The clock has not moved, so the shell flow does not pause.
  EXPECT_EQ(Env.Clock().Microseconds(), before);
}

TEST_F(PowerTest, LauncherFlowPausesFiveSecondsWithoutAwaitingAKey) {
  Prepare({"dell-0x1028", 0, 50, 20});
  SetFlowKind(FlowKindLauncher);
  const UINT64 before = Env.Clock().Microseconds();

  EXPECT_FALSE(CheckPowerStatus());

  ExpectBox({&kE2, 0}, 0);
  // The launcher flow shows no banner (the box starts at row 0) and advances the clock by
  // 5,000,000 microseconds. No key is left pending.
  EXPECT_EQ(Env.Clock().Microseconds() - before, 5000000u);
  EXPECT_EQ(Env.Keys().Pending(), 0u);
}

TEST_F(PowerTest, PassingCheckShowsNothingAndTakesNoTime) {
  // With AC 1 the check passes: nothing is shown and the clock does not move.
  Prepare({"legacy-8m", 1, 50, 20});
  SetFlowKind(FlowKindLauncher);
  const UINT64 before = Env.Clock().Microseconds();

  EXPECT_TRUE(CheckPowerStatus());

  EXPECT_EQ(Env.Screen().PlainTranscript(), "");
  EXPECT_EQ(Env.Clock().Microseconds(), before);
}

// Once the BIOS's CommonFlash answer is taken over it owns the power
// policy: no vendor's rule tests anything, whatever the configuration
// asks. A BIOS without 44h leaves the rules in force. The shell flow asks
// 44h before the power check.
struct HandOverCase {
  const char* Name;
  const char* Profile;
  bool BiosAnswers44h;
  ExpectedBox Box;  // when the rules stay in force
};

// Lets googletest print a case by its name.
void PrintTo(const HandOverCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CommonFlashPowerTest : public PowerTest, public testing::WithParamInterface<HandOverCase> {};

TEST_P(CommonFlashPowerTest, TakenOverAnswerSkipsEveryTest) {
  const HandOverCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      Prepare({c.Profile, 0, 0, 20}, "[AC_Adapter]\nFlag=1\nBatteryCheck=1\nBatteryBound=90\n", {u"-ab"}));
  if (!c.BiosAnswers44h) {
    // The lack is set on the running BIOS after Prepare, so it is in force when CommonFlashCheck
    // asks 44h.
    Bios->Profile.Permissions.Lacks |= SIM_BIOS_LACKS_COMMON_FLASH;
  }
  SetFlowKind(FlowKindShell);
  // CommonFlashCheck succeeds either way; the answer is taken over only when the BIOS answers 44h.
  ASSERT_TRUE(CommonFlashCheck());
  ASSERT_EQ(IsCommonFlashTakenOver(), c.BiosAnswers44h ? TRUE : FALSE);
  Env.Screen().ClearScreen();
  Env.Screen().ClearTranscripts();
  // The screen and log are reset here so that only the power check's output is compared.
  const size_t mark = Log("usb").size();

  EXPECT_EQ(CheckPowerStatus(), c.BiosAnswers44h ? TRUE : FALSE);

  const std::string log = DebugSince(mark);
  if (c.BiosAnswers44h) {
    EXPECT_EQ(Env.Screen().PlainTranscript(), "");
    EXPECT_THAT(log, HasSubstr("Not check AC (take care by 44h)\r\n"));
    EXPECT_THAT(log, HasSubstr("Not check DC (take care by 44h)\r\n"));
    EXPECT_THAT(log, Not(HasSubstr("Check AC (ini)")));
  } else {
    ExpectBox(c.Box, kBannerRows.size());
    EXPECT_THAT(log, Not(HasSubstr("take care by 44h")));
  }
}

// Only the Toshiba case without 44h expects 90 in its box, the same number the ini gives as
// BatteryBound.
INSTANTIATE_TEST_SUITE_P(
    Vendors, CommonFlashPowerTest,
    testing::Values(HandOverCase{"Formal", "legacy-8m", true, {}}, HandOverCase{"Lenovo", "lenovo-0x17aa", true, {}},
                    HandOverCase{"Dell", "dell-0x1028", true, {}}, HandOverCase{"Toshiba", "toshiba-0x1179", true, {}},
                    HandOverCase{"FormalWithout44h", "legacy-8m", false, {&kW1, 0}},
                    HandOverCase{"LenovoWithout44h", "lenovo-0x17aa", false, {&kW1, 0}},
                    HandOverCase{"DellWithout44h", "dell-0x1028", false, {&kE2, 0}},
                    HandOverCase{"ToshibaWithout44h", "toshiba-0x1179", false, {&kE4, 90}}),
    [](const testing::TestParamInfo<HandOverCase>& Info) { return std::string(Info.param.Name); });

struct LogCase {
  const char* Name;
  PowerState State;
  const char* Ini;
  std::vector<std::u16string> Options;
  std::string Lines;   // written in this order, as one piece
  const char* Exit;    // the exit trace
};

void PrintTo(const LogCase& Case, std::ostream* Out) { *Out << Case.Name; }

class PowerLogTest : public PowerTest, public testing::WithParamInterface<LogCase> {};

TEST_P(PowerLogTest, TellsWhatWasTestedAndWhy) {
  const LogCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Prepare(c.State, c.Ini, c.Options));
  const size_t mark = Log("usb").size();

  // The return value is not checked; only the log is.
  CheckPowerStatus();

  const std::string log = DebugSince(mark);
  EXPECT_THAT(log, HasSubstr(c.Lines));
  EXPECT_THAT(log, HasSubstr(c.Exit));
}

// Lenovo logs the AC test twice before its DC test. -ac and -ab turn into command notes. Dell's
// -forceit leaves the check early, so its Lines end with the exit trace.
INSTANTIATE_TEST_SUITE_P(
    Rules, PowerLogTest,
    testing::Values(
        LogCase{"Formal",
                {"legacy-8m", 0, 50, 20},
                "",
                {},
                "Check AC (ini)\r\nPower Status (10h)\r\n AC = 0\r\n DC = 50\r\nPower Check Setting\r\n    AC = 1\r\n"
                "    DC = 0\r\n Bound = 20\r\n",
                "<=== CheckPowerStatus (formal)\r\n"},
        LogCase{"LenovoAsksTheAcTestTwice",
                {"lenovo-0x17aa", 1, 80, 20},
                "",
                {},
                "Check AC (ini)\r\nCheck AC (ini)\r\nCheck DC (Lenovo)\r\nPower Status (10h)\r\n AC = 1\r\n DC = 80\r\n",
                "<=== CheckPowerStatus (formal)\r\n"},
        LogCase{"Commands",
                {"legacy-8m", 1, 80, 20},
                "",
                {u"-ac", u"-ab"},
                "Not Check AC (command)\r\nCheck DC (command)\r\nPower Status (10h)\r\n",
                "<=== CheckPowerStatus (formal)\r\n"},
        LogCase{"ToshibaEvaluation",
                {"toshiba-0x1179", 1, 24, 20},
                "[AC_Adapter]\nBatteryCheck=1\nBatteryBound=25\n",
                {},
                "Check AC (ini)\r\nCheck DC (ini)\r\n Power Status\r\n -------------\r\n  Check AC  1\r\n"
                "  Check DC  1\r\n  DC Bound  25\r\n",
                "<=== CheckPowerStatus (Toshiba)\r\n"},
        LogCase{"DellForceIt",
                {"dell-0x1028", 0, 0, 20},
                "",
                {u"-forceit"},
                " -forceit used, skip AC/DC check\r\n<=== CheckPowerStatus (Dell)\r\n",
                "<=== CheckPowerStatus (Dell)\r\n"}),
    [](const testing::TestParamInfo<LogCase>& Info) { return std::string(Info.param.Name); });

// The check reads what the BIOS answered at the handshake: a machine that
// was unplugged just before it is judged on battery.
TEST_F(PowerTest, JudgesThePowerStateOfTheHandshake) {
  SIM_BIOS_PROFILE profile = LoadProfile("legacy-8m");
  // The machine is on AC when the profile is loaded; the fault below switches it to battery, tied
  // to the 10h call.
  profile.Power = {1, 100};
  UseProfile(profile);
  const SIM_BIOS_POWER_STATE unplugged = {0, 100};
  ASSERT_TRUE(SimBiosFaultsAddPowerChange(&Bios->Faults, 0x10, 1, &unplugged));
  // The handshake happens here, so the check sees the unplugged state and fails with the
  // launcher's box at row 0.
  ASSERT_TRUE(SMI_IsSupport());
  Env.Screen().ClearScreen();
  SetFlowKind(FlowKindLauncher);

  EXPECT_FALSE(CheckPowerStatus());

  ExpectBox({&kW4, 0}, 0);
}

}  // namespace
