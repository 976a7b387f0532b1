// CommonFlash (44h): the request and switch list as the BIOS receives
// them, each kind of answer as the user sees it, and what a taken-over
// answer makes of the completion action.
#include <string>
#include <vector>

#include "base/BaseString.h"
#include "driver/flows/Completion.h"
#include "driver/policy/CommonFlash.h"
#include "driver/rom/Bvdt.h"
#include "sim/bios/handlers/Permission.h"
#include "tests/driver/policy/PermissionHarness.h"

namespace permissiontest {
namespace {

// Select which buffer of the 44h call Staged returns: the request passed in ESI or the switch list
// passed in EDI.
const UINT8 kStagedRequest = SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ESI;
const UINT8 kStagedList = SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_EDI;

// The value of one item of the request the BIOS received.
std::string Item(const std::vector<UINT8>& Request, UINT8 Tag) {
  // Finds Tag's item with SimBiosCommonFlashItem; a missing item gives "<missing>", so the
  // comparison fails showing that text.
  const UINT8* value = nullptr;
  UINT32 length = 0;
  if (!SimBiosCommonFlashItem(Request.data(), UINT32(Request.size()), Tag, &value, &length)) {
    return "<missing>";
  }
  return std::string(reinterpret_cast<const char*>(value), length);
}

// Single-byte items compare as one-character strings.
std::string Byte(UINT8 Value) { return std::string(1, char(Value)); }

class CommonFlashTest : public PermissionTest {
 protected:
  // The check run on Ini against a BIOS that answers Permit, Message and
  // Action.
  void Exchange(UINT16 Permit, UINT16 Message, UINT16 Action, const std::string& Ini = "[CommonFlash]\n") {
    // Starts from Base() and changes only the three 44h answers, so every other field keeps the
    // shared defaults.
    SIM_BIOS_PROFILE profile = Base();
    profile.Permissions.CommonFlashPermit = Permit;
    profile.Permissions.CommonFlashMessage = Message;
    profile.Permissions.CommonFlashAction = Action;
    ASSERT_NO_FATAL_FAILURE(Prepare(profile, Ini));
    // CommonFlashCheck must return true for a permit and a denial alike; the answer is read
    // afterwards through CommonFlashPermits.
    ASSERT_TRUE(CommonFlashCheck());
  }
};

// AcPresent and BatteryPercent are the simulated power state; Ac, Present and Life are the bytes
// expected in the request.
struct PowerCase {
  const char* Name;
  UINT8 AcPresent;
  UINT8 BatteryPercent;
  UINT8 Ac, Present, Life;  // the items 01h, 02h, 03h
};

class RequestPowerTest : public PermissionTest, public testing::WithParamInterface<PowerCase> {};

TEST_P(RequestPowerTest, CarriesThePowerState) {
  const PowerCase& c = GetParam();
  SIM_BIOS_PROFILE profile = Base();
  profile.Power.AcPresent = c.AcPresent;
  profile.Power.BatteryPercent = c.BatteryPercent;
  ASSERT_NO_FATAL_FAILURE(Prepare(profile, "[CommonFlash]\nSwitchString=A\n"));

  EXPECT_TRUE(CommonFlashCheck());

  std::vector<UINT8> request = Staged(0x44, kStagedRequest);
  ASSERT_EQ(request.size(), size_t(COMMON_FLASH_REQUEST_SIZE));
  EXPECT_EQ(Item(request, COMMON_FLASH_TAG_AC), Byte(c.Ac));
  EXPECT_EQ(Item(request, COMMON_FLASH_TAG_BATTERY_PRESENT), Byte(c.Present));
  EXPECT_EQ(Item(request, COMMON_FLASH_TAG_BATTERY_LIFE), Byte(c.Life));
}

// A level of 0 or above 100 is sent as no battery: AcWithoutBattery and InvalidBatteryLevel both
// expect Present 0 and Life 0.
INSTANTIATE_TEST_SUITE_P(States, RequestPowerTest,
                         testing::Values(PowerCase{"AcAndFullBattery", 1, 100, 1, 1, 100},
                                         PowerCase{"OnBattery", 0, 37, 0, 1, 37},
                                         PowerCase{"AcWithoutBattery", 1, 0, 1, 0, 0},
                                         PowerCase{"InvalidBatteryLevel", 1, 101, 1, 0, 0}),
                         [](const testing::TestParamInfo<PowerCase>& Info) { return std::string(Info.param.Name); });

TEST_F(PermissionTest, RequestCarriesBothIdentities) {
  SIM_BIOS_PROFILE profile = Base();
  // A model filling the whole field with no terminating zero must still reach the request whole,
  // and a new version at BVDT_IDENTITY_MAX stays uncut.
  std::string model(SIM_BIOS_MODEL_NAME_SIZE, 'M');
  std::copy(model.begin(), model.end(), profile.PlatformInfo.ModelName);
  ASSERT_NO_FATAL_FAILURE(Prepare(profile, "[CommonFlash]\n"));
  StrCpyS(gBvdt.ModelName, BVDT_IDENTITY_MAX + 1, u"NEWMODEL");
  const std::u16string longVersion(BVDT_IDENTITY_MAX, u'7');
  StrCpyS(gBvdt.Version, BVDT_IDENTITY_MAX + 1, longVersion.c_str());

  EXPECT_TRUE(CommonFlashCheck());

  std::vector<UINT8> request = Staged(0x44, kStagedRequest);
  EXPECT_EQ(Item(request, COMMON_FLASH_TAG_CURRENT_VERSION), "1.00.00");
  EXPECT_EQ(Item(request, COMMON_FLASH_TAG_NEW_MODEL_NAME), "NEWMODEL");
  EXPECT_EQ(Item(request, COMMON_FLASH_TAG_CURRENT_MODEL_NAME), model);
  EXPECT_EQ(Item(request, COMMON_FLASH_TAG_NEW_VERSION), std::string(BVDT_IDENTITY_MAX, '7'));
}

TEST_F(PermissionTest, RequestCutsIdentitiesToTheirItems) {
  SIM_BIOS_PROFILE profile = Base();
  // Identities longer than their items are cut: the current version to
  // COMMON_FLASH_CURRENT_VERSION_MAX characters, the new model name to
  // COMMON_FLASH_NEW_MODEL_NAME_MAX.
  std::string version(SIM_BIOS_MODEL_VERSION_SIZE, 'V');
  std::copy(version.begin(), version.end(), profile.PlatformInfo.ModelVersion);
  ASSERT_NO_FATAL_FAILURE(Prepare(profile, "[CommonFlash]\n"));
  const std::u16string longModel(BVDT_IDENTITY_MAX, u'N');
  StrCpyS(gBvdt.ModelName, BVDT_IDENTITY_MAX + 1, longModel.c_str());

  EXPECT_TRUE(CommonFlashCheck());

  std::vector<UINT8> request = Staged(0x44, kStagedRequest);
  EXPECT_EQ(Item(request, COMMON_FLASH_TAG_CURRENT_VERSION), std::string(COMMON_FLASH_CURRENT_VERSION_MAX, 'V'));
  EXPECT_EQ(Item(request, COMMON_FLASH_TAG_NEW_MODEL_NAME), std::string(COMMON_FLASH_NEW_MODEL_NAME_MAX, 'N'));
}

struct SwitchCase {
  const char* Name;
  const char* Ini;
  std::string List;
};

class SwitchListTest : public PermissionTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchListTest, WordsAsTheBiosReceivesThem) {
  const SwitchCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Prepare(Base(), c.Ini));

  EXPECT_TRUE(CommonFlashCheck());

  EXPECT_EQ(Staged(0x44, kStagedList), Bytes(c.List));
}

// Words split on runs of blanks or tabs, each ended by a zero, and the list ends with 0xFF: "ONE
// TWO  THREE" makes 4 + 4 + 6 + 1 = 15 bytes, and no words leave 0xFF alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, SwitchListTest,
    testing::Values(SwitchCase{"ThreeWordsTwoBlanksApart", "[CommonFlash]\nSwitchString=ONE  TWO  THREE\n",
                               std::string("ONE\0TWO\0THREE\0\xFF", 15)},
                    SwitchCase{"Tabs", "[CommonFlash]\nSwitchString=A\t\tB\n", std::string("A\0B\0\xFF", 5)},
                    SwitchCase{"Empty", "[CommonFlash]\n", std::string("\xFF", 1)}),
    [](const testing::TestParamInfo<SwitchCase>& Info) { return std::string(Info.param.Name); });

TEST(CommonFlashSwitchList, RefusesAListThatDoesNotFit) {
  UINT8 list[5] = {};
  UINT32 length = 0;
  // "ABC" needs its three characters, a zero and the 0xFF end, 5 bytes in all: a 4-byte buffer is
  // refused and 5 fits exactly.
  EXPECT_FALSE(BuildCommonFlashSwitchList("ABC", list, 4, &length));
  EXPECT_TRUE(BuildCommonFlashSwitchList("ABC", list, 5, &length));
  EXPECT_EQ(length, 5u);
}

// Permit and Message are the BIOS answers and Permits the expected verdict; Shown is matched only
// against the end of the output.
struct AnswerCase {
  const char* Name;
  UINT16 Permit;
  UINT16 Message;
  bool Permits;
  std::string Shown;  // after the banner
};

class AnswerTest : public CommonFlashTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, PermitsOrWarns) {
  const AnswerCase& c = GetParam();

  ASSERT_NO_FATAL_FAILURE(
      Exchange(c.Permit, c.Message, 0, "[CommonFlash]\nErrorMsg03=Battery is not charged enough\nErrorMsg13=Ask IT\n"));

  // Any exchange the BIOS answers is taken over, whether it permits or denies.
  EXPECT_TRUE(IsCommonFlashTakenOver());
  EXPECT_EQ(CommonFlashPermits(), c.Permits);
  const std::string output = Output();
  if (c.Permits) {
    EXPECT_EQ(output, "");
  } else {
    ASSERT_GE(output.size(), c.Shown.size());
    EXPECT_EQ(output.substr(output.size() - c.Shown.size()), c.Shown) << output;
  }
}

// Message numbers pick ErrorMsg keys written in hex, so 0x13 finds ErrorMsg13; a number with no
// text, whether 0x05 or 0x14 and up, falls back to Not allow flash with the number in two hex
// digits, and only Permit 1 permits.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    testing::Values(AnswerCase{"Permitted", 1, 3, true, ""},
                    AnswerCase{"ConfiguredMessage", 0, 3, false, "Warning!\r\nBattery is not charged enough\r\n"},
                    AnswerCase{"HexIndexedMessage", 0, 0x13, false, "Warning!\r\nAsk IT\r\n"},
                    AnswerCase{"FirstIndexPastTheTable", 0, 0x14, false, "Not allow flash.\r\nMessage Number: 0x14"},
                    AnswerCase{"IndexAboveTheTable", 0, 0x20, false, "Not allow flash.\r\nMessage Number: 0x20"},
                    AnswerCase{"EmptyMessage", 0, 5, false, "Not allow flash.\r\nMessage Number: 0x05"},
                    AnswerCase{"PermitOtherThanOne", 2, 0, false, "Not allow flash.\r\nMessage Number: 0x00"}),
    [](const testing::TestParamInfo<AnswerCase>& Info) { return std::string(Info.param.Name); });

TEST_F(CommonFlashTest, AnswerGoesToTheDebugLog) {
  ASSERT_NO_FATAL_FAILURE(Exchange(1, 0x1F, 2));

  // The three answers appear in the debug log as a table, with the message number in hex.
  EXPECT_NE(Debug().find(" Telux 44h Status\r\n ---------+--------\r\n    permit  1\r\n  message#  0x1F\r\n"
                         "    action  2\r\n"),
            std::string::npos)
      << Debug();
}

TEST_F(PermissionTest, FailedExchangeTakesNothingOver) {
  SIM_BIOS_PROFILE profile = Base();
  // Lacks makes the 44h exchange fail, so nothing is taken over: the check still returns true,
  // flashing stays permitted, a configured reboot stays a reboot, and only the debug log records
  // it.
  profile.Permissions.Lacks = SIM_BIOS_LACKS_COMMON_FLASH;
  profile.Permissions.CommonFlashPermit = 0;
  ASSERT_NO_FATAL_FAILURE(Prepare(profile, "[CommonFlash]\n"));

  EXPECT_TRUE(CommonFlashCheck());

  EXPECT_FALSE(IsCommonFlashTakenOver());
  EXPECT_TRUE(CommonFlashPermits());
  EXPECT_EQ(ApplyCommonFlashAction(COMPLETION_ACTION_REBOOT), COMPLETION_ACTION_REBOOT);
  EXPECT_NE(Debug().find("<=== CommonFlashCheck (BIOS return not success)"), std::string::npos);
  EXPECT_EQ(Output(), "");
}

// Permit and Action are the BIOS answers; Configured is the completion action before
// ApplyCommonFlashAction and Result the one after.
struct ActionCase {
  const char* Name;
  UINT16 Permit;
  UINT16 Action;
  UINT8 Configured;
  UINT8 Result;
};

class ActionTest : public CommonFlashTest, public testing::WithParamInterface<ActionCase> {};

TEST_P(ActionTest, ReplacesTheCompletionAction) {
  const ActionCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Exchange(c.Permit, 0, c.Action));

  EXPECT_EQ(ApplyCommonFlashAction(c.Configured), c.Result);
}

// Action 1 means nothing and 2 and 3 mean shutdown, while any other value, or any denial, leaves
// the configured action.
INSTANTIATE_TEST_SUITE_P(
    Actions, ActionTest,
    testing::Values(ActionCase{"NothingOverReboot", 1, 1, COMPLETION_ACTION_REBOOT, COMPLETION_ACTION_NOTHING},
                    ActionCase{"ShutdownOverReboot", 1, 2, COMPLETION_ACTION_REBOOT, COMPLETION_ACTION_SHUTDOWN},
                    ActionCase{"ThreeIsShutdownNotReboot", 1, 3, COMPLETION_ACTION_REBOOT,
                               COMPLETION_ACTION_SHUTDOWN},
                    ActionCase{"OtherValueKeepsTheAction", 1, 7, COMPLETION_ACTION_REBOOT, COMPLETION_ACTION_REBOOT},
                    ActionCase{"DeniedKeepsTheAction", 0, 2, COMPLETION_ACTION_REBOOT, COMPLETION_ACTION_REBOOT}),
    [](const testing::TestParamInfo<ActionCase>& Info) { return std::string(Info.param.Name); });

TEST_F(CommonFlashTest, ActionChangeGoesToTheDebugLog) {
  ASSERT_NO_FATAL_FAILURE(Exchange(1, 0, 3));

  ApplyCommonFlashAction(COMPLETION_ACTION_REBOOT);

  // Replacing the action writes its own debug line.
  EXPECT_NE(Debug().find("Common Flash |1|\r\n"), std::string::npos);
}

}  // namespace
}  // namespace permissiontest

namespace permissiontest {
namespace {

TEST_F(PermissionTest, ShippedDenyingProfileStopsTheShellFlow) {
  // The shipped common-flash-deny profile must deny with the message number that selects
  // ErrorMsg03, since that text is expected at the end of the output.
  ASSERT_NO_FATAL_FAILURE(Prepare(LoadProfile("common-flash-deny"), "[CommonFlash]\nErrorMsg03=Not on this line\n"));

  ASSERT_TRUE(CommonFlashCheck());

  EXPECT_FALSE(CommonFlashPermits());
  const std::string shown = "Warning!\r\nNot on this line\r\n";
  ASSERT_GE(Output().size(), shown.size());
  EXPECT_EQ(Output().substr(Output().size() - shown.size()), shown);
}

}  // namespace
}  // namespace permissiontest
