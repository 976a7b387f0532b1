// Each power rule over AC and battery states reported by the simulated
// BIOS: which framed box the user sees, row by row, and whether the update
// may go on.
#include <ostream>
#include <string>
#include <vector>

#include "driver/flows/FlowKind.h"
#include "driver/policy/Power.h"
#include "tests/driver/policy/PowerHarness.h"

namespace {
using namespace powertest;

// [AC_Adapter] texts; an empty text keeps the defaults (AC tested with
// Flag 1, battery not tested, bound 0xFF: the BIOS's).
const char kDefaults[] = "";
// Flag=1 tests AC and BatteryCheck=1 tests the battery against 30. A life of 30 passes, while 29
// fails with the bound 30 shown.
const char kBoth30[] = "[AC_Adapter]\nFlag=1\nBatteryCheck=1\nBatteryBound=30\n";
// Flag=0 drops the AC test, so only the battery is judged, even with no adapter.
const char kBatteryOnly30[] = "[AC_Adapter]\nFlag=0\nBatteryCheck=1\nBatteryBound=30\n";
// With no BatteryBound line, the handshake bound applies: a life of 10 against a BIOS bound of 25
// shows kW6 with 25.
const char kBatteryOnlyBiosBound[] = "[AC_Adapter]\nFlag=0\nBatteryCheck=1\n";
// Flag is left at its default of 1, so both are tested against the BIOS bound.
const char kBothBiosBound[] = "[AC_Adapter]\nBatteryCheck=1\n";
const char kBoth25[] = "[AC_Adapter]\nBatteryCheck=1\nBatteryBound=25\n";
// Neither is tested: even with no AC and no battery, the check passes and prints nothing.
const char kNothing[] = "[AC_Adapter]\nFlag=0\n";

// These are profile names passed to LoadProfile. The cases show that the profile alone changes
// which boxes appear and which rules apply.
const char kFormal[] = "legacy-8m";
const char kLenovo[] = "lenovo-0x17aa";
const char kDell[] = "dell-0x1028";
const char kToshiba[] = "toshiba-0x1179";

// A null row pointer makes ExpectBox demand an empty transcript. The bound is then unused.
const ExpectedBox kNoBox = {nullptr, 0};

// Describes one case: its state, ini text and options, the box expected from row 0, and whether
// CheckPowerStatus should allow the update.
struct RuleCase {
  const char* Name;
  PowerState State;
  const char* Ini;
  std::vector<std::u16string> Options;
  ExpectedBox Box;
  bool Proceeds;
};

// GoogleTest calls this to print a parameter in failure messages, so a case shows as its name
// instead of raw bytes.
void PrintTo(const RuleCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Runs one shared test body over each RuleCase given by the instantiations below.
class PowerRuleTest : public PowerTest, public testing::WithParamInterface<RuleCase> {};

TEST_P(PowerRuleTest, ShowsTheRulesBoxAndDecides) {
  const RuleCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Prepare(c.State, c.Ini, c.Options));
  // The flow kind is set after Prepare and before the check, so every case is judged as a launcher
  // flow.
  SetFlowKind(FlowKindLauncher);

  // CheckPowerStatus returns a BOOLEAN, so the bool is mapped onto TRUE or FALSE before comparing.
  EXPECT_EQ(CheckPowerStatus(), c.Proceeds ? TRUE : FALSE);

  // The screen was cleared in Prepare, so any box must start at row 0.
  ExpectBox(c.Box, 0);
}

// Case names become the parameterized test names, so they must be unique and valid as test names.
std::string CaseName(const testing::TestParamInfo<RuleCase>& Info) { return Info.param.Name; }

// Traced cases: with the defaults, only AC is tested, so no AC gives kW4 whatever the battery. A
// life of 101 counts as no battery. "-ac" skips the AC test but keeps any battery test. "-ab" and
// "-acb" add a battery test against the BIOS bound of 20, so a life of 10 shows kW3. "-acb" also
// cancels an earlier "-ac". "-forceit" changes nothing in this profile.
INSTANTIATE_TEST_SUITE_P(
    Formal, PowerRuleTest,
    testing::Values(
        RuleCase{"DefaultsOnBattery", {kFormal, 0, 50, 20}, kDefaults, {}, {&kW4, 0}, false},
        RuleCase{"DefaultsOnAcWhateverTheBattery", {kFormal, 1, 0, 20}, kDefaults, {}, kNoBox, true},
        RuleCase{"BothNoAc", {kFormal, 0, 50, 20}, kBoth30, {}, {&kW1, 0}, false},
        RuleCase{"BothNoBattery", {kFormal, 1, 0, 20}, kBoth30, {}, {&kW2, 0}, false},
        RuleCase{"BothLifeAbove100IsNoBattery", {kFormal, 1, 101, 20}, kBoth30, {}, {&kW2, 0}, false},
        RuleCase{"BothLifeAtBoundPasses", {kFormal, 1, 30, 20}, kBoth30, {}, kNoBox, true},
        RuleCase{"BothLifeBelowBound", {kFormal, 1, 29, 20}, kBoth30, {}, {&kW3, 30}, false},
        RuleCase{"BatteryOnlyNoBattery", {kFormal, 0, 0, 20}, kBatteryOnly30, {}, {&kW5, 0}, false},
        RuleCase{"BatteryOnlyLow", {kFormal, 0, 29, 20}, kBatteryOnly30, {}, {&kW6, 30}, false},
        RuleCase{"BatteryOnlyLowAgainstBiosBound", {kFormal, 1, 10, 25}, kBatteryOnlyBiosBound, {}, {&kW6, 25},
                 false},
        RuleCase{"NothingTested", {kFormal, 0, 0, 20}, kNothing, {}, kNoBox, true},
        RuleCase{"AcOptionOnBattery", {kFormal, 0, 50, 20}, kDefaults, {u"-ac"}, kNoBox, true},
        RuleCase{"AcOptionKeepsTheBatteryTest", {kFormal, 0, 29, 20}, kBoth30, {u"-ac"}, {&kW6, 30}, false},
        RuleCase{"AbOptionTestsTheBattery", {kFormal, 1, 10, 20}, kDefaults, {u"-ab"}, {&kW3, 20}, false},
        RuleCase{"AcbCancelsAc", {kFormal, 0, 50, 20}, kDefaults, {u"-ac", u"-acb"}, {&kW1, 0}, false},
        RuleCase{"AcbTestsTheBattery", {kFormal, 1, 10, 20}, kDefaults, {u"-acb"}, {&kW3, 20}, false},
        RuleCase{"ForceItChangesNothing", {kFormal, 0, 50, 20}, kDefaults, {u"-forceit"}, {&kW4, 0}, false}),
    CaseName);

// Lenovo tests the battery whenever the adapter is tested.
INSTANTIATE_TEST_SUITE_P(
    Lenovo, PowerRuleTest,
    testing::Values(
        RuleCase{"OnAcBelowBiosBound", {kLenovo, 1, 10, 20}, kDefaults, {}, {&kW3, 20}, false},
        RuleCase{"OnAcAtBiosBound", {kLenovo, 1, 20, 20}, kDefaults, {}, kNoBox, true},
        RuleCase{"NoAc", {kLenovo, 0, 50, 20}, kDefaults, {}, {&kW1, 0}, false},
        RuleCase{"NoBattery", {kLenovo, 1, 0, 20}, kDefaults, {}, {&kW2, 0}, false},
        RuleCase{"AcOptionSkipsBoth", {kLenovo, 0, 10, 20}, kDefaults, {u"-ac"}, kNoBox, true},
        RuleCase{"NoAcTestNoBatteryTest", {kLenovo, 0, 0, 20}, kNothing, {}, kNoBox, true}),
    CaseName);

// This profile uses the E boxes. AC is judged before the battery, so with neither present only kE2
// appears. With the defaults, the battery is untested when AC is present. Here "-forceit" skips
// every test and passes with no output.
INSTANTIATE_TEST_SUITE_P(
    Dell, PowerRuleTest,
    testing::Values(RuleCase{"NoAc", {kDell, 0, 50, 20}, kDefaults, {}, {&kE2, 0}, false},
                    RuleCase{"OnAcBatteryUntested", {kDell, 1, 0, 20}, kDefaults, {}, kNoBox, true},
                    RuleCase{"NoAcBeforeNoBattery", {kDell, 0, 0, 20}, kBoth30, {}, {&kE2, 0}, false},
                    RuleCase{"NoBattery", {kDell, 1, 0, 20}, kBoth30, {}, {&kE3, 0}, false},
                    RuleCase{"LifeAbove100IsNoBattery", {kDell, 1, 101, 20}, kBoth30, {}, {&kE3, 0}, false},
                    RuleCase{"LifeBelowBound", {kDell, 1, 29, 20}, kBoth30, {}, {&kE1, 0}, false},
                    RuleCase{"LifeAtBound", {kDell, 1, 30, 20}, kBoth30, {}, kNoBox, true},
                    RuleCase{"ForceItSkipsEverything", {kDell, 0, 0, 20}, kBoth30, {u"-forceit"}, kNoBox, true}),
    CaseName);

// Every failure shows the one box, with the bound right-aligned.
INSTANTIATE_TEST_SUITE_P(
    Toshiba, PowerRuleTest,
    testing::Values(RuleCase{"LifeBelowBound", {kToshiba, 1, 24, 20}, kBoth25, {}, {&kE4, 25}, false},
                    RuleCase{"LifeAtBound", {kToshiba, 1, 25, 20}, kBoth25, {}, kNoBox, true},
                    RuleCase{"NoAcWithBiosBound", {kToshiba, 0, 50, 20}, kDefaults, {}, {&kE4, 20}, false},
                    RuleCase{"NoBattery", {kToshiba, 1, 0, 7}, kBothBiosBound, {}, {&kE4, 7}, false},
                    RuleCase{"ThreeDigitBound", {kToshiba, 1, 100, 200}, kBothBiosBound, {}, {&kE4, 200}, false},
                    RuleCase{"OnAc", {kToshiba, 1, 0, 20}, kDefaults, {}, kNoBox, true},
                    RuleCase{"ForceItChangesNothing", {kToshiba, 0, 50, 20}, kDefaults, {u"-forceit"},
                             {&kE4, 20}, false}),
    CaseName);

}  // namespace
