// Whether the platform check and the version check run: every
// configuration value against the BIOS control switches, -mc and secure
// flash mode.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "driver/flows/FlowKind.h"
#include "driver/policy/Identity.h"
#include "tests/driver/policy/IdentityHarness.h"

namespace {
using namespace identitytest;
using testing::HasSubstr;

// kNone leaves every 11h control switch bit clear; kBoth sets the name and version bits together,
// so one case can ask the BIOS for both checks.
const UINT8 kNone = 0;
const UINT8 kBoth = kCheckName | kCheckVersion;

// One row of the decision table: Ini is the platform.ini text, Switches the 11h control switch
// byte, Options the command line, and SecureFlashMode whether secure flash mode is entered after
// Prepare; the two Required fields are the answers expected from the decision functions.
struct DecisionCase {
  const char* Name;
  const char* Ini;
  UINT8 Switches;
  std::vector<std::u16string> Options;
  bool SecureFlashMode;
  bool NameRequired;
  bool VersionRequired;
};

class IdentityDecisionTest : public IdentityTest, public testing::WithParamInterface<DecisionCase> {};

TEST_P(IdentityDecisionTest, DecidesWhichChecksRun) {
  const DecisionCase& c = GetParam();
  Platform machine;
  machine.Switches = c.Switches;
  Prepare(machine, c.Ini, c.Options);
  if (c.SecureFlashMode) {
    EnterSecureFlashMode();
  }
  // The image names the machine's own model with version 1.30, newer than the default 1.21, so
  // neither check can fail and Check() must return 0 in every row.
  UseImage(Image(machine.Model, "1.30"));

  EXPECT_EQ(IsPlatformNameCheckRequired(), c.NameRequired ? TRUE : FALSE);
  EXPECT_EQ(IsVersionCheckRequired(), c.VersionRequired ? TRUE : FALSE);
  // A matching, newer image passes whatever runs.
  EXPECT_EQ(Check(), 0);
  // For a row with NameRequired true and VersionRequired false the log must hold " Check Platform
  // Name 1\r\n Check Version 0\r\n".
  const std::string line = " Check Platform Name " + std::to_string(int(c.NameRequired)) + "\r\n Check Version " +
                           std::to_string(int(c.VersionRequired)) + "\r\n";
  EXPECT_THAT(DebugLog(), HasSubstr(line));
  // Both checks pass quietly, so nothing reaches the screen.
  EXPECT_EQ(Screen(), "");
}

// Each row's Name becomes the test's suffix, so names must stay unique and made only of letters
// and digits.
std::string CaseName(const testing::TestParamInfo<DecisionCase>& Info) { return Info.param.Name; }

// Platform_Check Flag=7 and Bios_Version_Check Flag=3 act like Flag=1 and force their check, while
// -mc or secure flash mode turn both checks off even when the flags and switches ask for them.
INSTANTIATE_TEST_SUITE_P(
    Combinations, IdentityDecisionTest,
    testing::Values(
        // Defaults: [Platform_Check] Flag 3 and [Bios_Version_Check] Flag 2
        // leave both checks to the BIOS switches.
        DecisionCase{"DefaultsSwitchesClear", "", kNone, {}, false, false, false},
        DecisionCase{"DefaultsCheckModelName", "", kCheckName, {}, false, true, false},
        DecisionCase{"DefaultsCheckModelVersion", "", kCheckVersion, {}, false, false, true},
        DecisionCase{"DefaultsBothSwitches", "", kBoth, {}, false, true, true},
        DecisionCase{"AllowSameAloneAsksNothing", "", kAllowSame, {}, false, false, false},
        DecisionCase{"PlatformFlag0", "[Platform_Check]\nFlag=0\n", kBoth, {}, false, false, true},
        DecisionCase{"PlatformFlag1", "[Platform_Check]\nFlag=1\n", kNone, {}, false, true, false},
        DecisionCase{"PlatformFlag2", "[Platform_Check]\nFlag=2\nPlatformName1=Varaza 14\n", kNone, {}, false, true,
                     false},
        DecisionCase{"PlatformFlag3SwitchSet", "[Platform_Check]\nFlag=3\n", kCheckName, {}, false, true, false},
        DecisionCase{"PlatformFlagOtherValue", "[Platform_Check]\nFlag=7\n", kNone, {}, false, true, false},
        DecisionCase{"VersionFlag0", "[Bios_Version_Check]\nFlag=0\n", kBoth, {}, false, true, false},
        DecisionCase{"VersionFlag1", "[Bios_Version_Check]\nFlag=1\n", kNone, {}, false, false, true},
        DecisionCase{"VersionFlag2SwitchSet", "[Bios_Version_Check]\nFlag=2\n", kCheckVersion, {}, false, false, true},
        DecisionCase{"VersionFlagOtherValue", "[Bios_Version_Check]\nFlag=3\n", kNone, {}, false, false, true},
        DecisionCase{"BothForced", "[Platform_Check]\nFlag=1\n[Bios_Version_Check]\nFlag=1\n", kNone, {}, false, true,
                     true},
        DecisionCase{"McTurnsBothOff", "[Platform_Check]\nFlag=1\n[Bios_Version_Check]\nFlag=1\n", kBoth, {u"-mc"},
                     false, false, false},
        DecisionCase{"SecureFlashModeTurnsBothOff", "[Platform_Check]\nFlag=1\n[Bios_Version_Check]\nFlag=1\n", kBoth,
                     {}, true, false, false}),
    CaseName);

}  // namespace
