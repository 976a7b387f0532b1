// The model and version display: which lines the BIOS's display switches
// and the options -di and -mc leave on the screen.
#include <string>
#include <vector>

#include "base/BaseString.h"
#include "driver/policy/Permission.h"
#include "driver/rom/Bvdt.h"
#include "tests/driver/policy/PermissionHarness.h"

namespace permissiontest {
namespace {

// Every line of the display starts with 27 spaces.
const std::string kIndent(27, ' ');
// The current name and version come from the Base profile, and the new ones from gBvdt as the test
// sets it.
const std::string kNames = kIndent + "Current BIOS Model Name: Simulated Platform\n" + kIndent +
                           "New     BIOS Model Name: NEWMODEL\n";
const std::string kVersions =
    kIndent + "Current BIOS Version: 1.00.00\n" + kIndent + "New     BIOS Version: 2.00.01\n";

struct DisplayCase {
  const char* Name;
  UINT8 Switches;  // bit 4 set hides the names, bit 5 the versions
  std::vector<std::u16string> Options;
  std::string Shown;
};

class DisplayTest : public PermissionTest, public testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayTest, ShowsWhatTheSwitchesAskFor) {
  const DisplayCase& c = GetParam();
  SIM_BIOS_PROFILE profile = Base();
  // Switches go into the profile's platform information, which Prepare takes in through
  // SMI_GetPlatformInfo.
  profile.PlatformInfo.Switches = c.Switches;
  ASSERT_NO_FATAL_FAILURE(Prepare(profile, "", c.Options));
  // gBvdt is set after Prepare, so the new image's name and version are known strings.
  StrCpyS(gBvdt.ModelName, BVDT_IDENTITY_MAX + 1, u"NEWMODEL");
  StrCpyS(gBvdt.Version, BVDT_IDENTITY_MAX + 1, u"2.00.01");

  ShowModelAndVersion();

  EXPECT_EQ(Env.Screen().PlainTranscript(), c.Shown);
}

// 0x10 and 0x20 each hide one pair and 0x30 hides both; -di hides the names even when no switch is
// set.
INSTANTIATE_TEST_SUITE_P(Switches, DisplayTest,
                         testing::Values(DisplayCase{"Both", 0x00, {}, kNames + kVersions},
                                         DisplayCase{"NamesHidden", 0x10, {}, kVersions},
                                         DisplayCase{"VersionsHidden", 0x20, {}, kNames},
                                         DisplayCase{"NoneShown", 0x30, {}, ""},
                                         DisplayCase{"DiHidesOnlyTheNames", 0x00, {u"-di"}, kVersions}),
                         [](const testing::TestParamInfo<DisplayCase>& Info) { return std::string(Info.param.Name); });

TEST_F(PermissionTest, McShowsAndKeepsNotAvailable) {
  ASSERT_NO_FATAL_FAILURE(Prepare(Base(), "", {u"-mc"}));
  StrCpyS(gBvdt.ModelName, BVDT_IDENTITY_MAX + 1, u"NEWMODEL");
  StrCpyS(gBvdt.Version, BVDT_IDENTITY_MAX + 1, u"2.00.01");

  ShowModelAndVersion();

  // -mc shows N/A in all four lines, even though gBvdt holds a new name and version.
  EXPECT_EQ(Env.Screen().PlainTranscript(),
            kIndent + "Current BIOS Model Name: N/A\n" + kIndent + "New     BIOS Model Name: N/A\n" + kIndent +
                "Current BIOS Version: N/A\n" + kIndent + "New     BIOS Version: N/A\n");
  const CHAR16* model = nullptr;
  const CHAR16* version = nullptr;
  // The N/A is kept afterwards, so GetBvdtInfo_FD also returns it for both the model and the
  // version.
  GetBvdtInfo_FD(&model, &version);
  EXPECT_EQ(std::u16string(model), u"N/A");
  EXPECT_EQ(std::u16string(version), u"N/A");
}

}  // namespace
}  // namespace permissiontest
