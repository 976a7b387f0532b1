// Dell's dialogs and box: the version result put to the user with
// scripted keys, the model mismatch box, and -nopause.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "driver/core/Console.h"
#include "driver/core/HookPoint.h"
#include "driver/policy/Identity.h"
#include "tests/driver/policy/IdentityHarness.h"

namespace {
using namespace identitytest;
using testing::HasSubstr;

// Profile name handed to LoadProfile; it selects the machine whose dialogs and box these tests
// expect.
const char kDell[] = "dell-0x1028";
// kVersionCheck forces the version check on and the name check off whatever the switches say;
// kNameCheck does the reverse.
const char kVersionCheck[] = "[Platform_Check]\nFlag=0\n[Bios_Version_Check]\nFlag=1\n";
const char kNameCheck[] = "[Platform_Check]\nFlag=1\n[Bios_Version_Check]\nFlag=0\n";

const std::string kOlderDialog =
    "You are about to flash your BIOS to an older version.\n"
    "Dell does not recommend flashing your BIOS to an older version.\n"
    "Press 'Y' to continue the flash process.\n\n";
// The %s is filled by Replace; the current version in it is the Platform default 1.21.
const std::string kReplaceDialog =
    "About to replace Dell System\n"
    "Press 'Y' to replace \"1.21\" BIOS with \"%s\" BIOS\n\n";
const std::string kSameDialog =
    "Flash contents already the same\nUpgrade will have no effect\nPress 'C' to continue anyway\n\n";
const std::string kCancelled = "ERROR: BIOS update cancelled by user\nPress any key to exit\n\nROM update not performed\n\n";

// Fills the first %s with NewVersion: Replace("1.30") yields the dialog ending with "1.30" BIOS
// and a blank line.
std::string Replace(const std::string& NewVersion) {
  std::string text = kReplaceDialog;
  text.replace(text.find("%s"), 2, NewVersion);
  return text;
}

// Keys are queued in order and read as the dialogs ask; Expected is Check()'s return and Screen
// the whole text shown.
struct DialogCase {
  const char* Name;
  UINT8 Switches;
  const char* NewVersion;
  std::u16string Keys;
  INT32 Expected;
  std::string Screen;
};

class DellDialogTest : public IdentityTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(DellDialogTest, LetsTheUserDecide) {
  const DialogCase& c = GetParam();
  Platform machine;
  machine.Profile = kDell;
  machine.Switches = c.Switches;
  Prepare(machine, kVersionCheck);
  UseImage(Image(machine.Model, c.NewVersion));
  Env.Keys().QueueText(c.Keys);

  EXPECT_EQ(Check(), c.Expected);

  EXPECT_EQ(Screen(), c.Screen);
  // Counts the reads: in SameAllowedYThenOther, Y accepts the replace dialog, the second Y is not
  // C and cancels, and x answers the press any key to exit, leaving none.
  EXPECT_EQ(Env.Keys().Pending(), 0u) << "every key is read, none waited for in vain";
}

std::string CaseName(const testing::TestParamInfo<DialogCase>& Info) { return Info.param.Name; }

// Y and y both accept; any other first key cancels, and the next key answers the cancel message's
// press any key to exit, so OlderOtherKey queues two keys.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DellDialogTest,
    testing::Values(
        DialogCase{"OlderLowerCaseY", 0, "1.20", u"y", 0, kOlderDialog},
        DialogCase{"OlderUpperCaseY", 0, "1.20", u"Y", 0, kOlderDialog},
        DialogCase{"OlderOtherKey", 0, "1.20", u"nq", PLATFORM_CHECK_FAILED, kOlderDialog + kCancelled},
        DialogCase{"NewerY", 0, "1.30", u"y", 0, Replace("1.30")},
        DialogCase{"NewerOtherKey", 0, "1.30", u"\n ", PLATFORM_CHECK_FAILED, Replace("1.30") + kCancelled},
        DialogCase{"SameAllowedYThenC", kAllowSame, "1.21", u"Yc", 0, Replace("1.21") + kSameDialog},
        DialogCase{"SameAllowedYThenOther", kAllowSame, "1.21", u"YYx", PLATFORM_CHECK_FAILED,
                   Replace("1.21") + kSameDialog + kCancelled},
        // A same version the BIOS does not allow is no longer zero: the
        // replace dialog alone decides.
        DialogCase{"SameNotAllowedY", 0, "1.21", u"y", 0, Replace("1.21")}),
    CaseName);

TEST_F(IdentityTest, DellDialogTellsTheBiosAboutTheWait) {
  Platform machine;
  machine.Profile = kDell;
  Prepare(machine, kVersionCheck);
  UseImage(Image(machine.Model, "1.20"));
  Env.Keys().QueueText(u"y");

  ASSERT_EQ(Check(), 0);

  // The BIOS is told at exactly two hook points, before and then after the dialog.
  EXPECT_EQ(HookPoints(), (std::vector<UINT32>{AP_HOOK_BEFORE_DIALOG, AP_HOOK_AFTER_DIALOG}));
}

// Versions at their longest make a dialog longer than one Print shows.
TEST_F(IdentityTest, DellDialogShowsLongVersionsWhole) {
  Platform machine;
  machine.Profile = kDell;
  // The current version is 128 characters and the new one 254, so together they stretch the
  // replace dialog far past a single row.
  machine.Version = "1." + std::string(126, '2');
  Prepare(machine, kVersionCheck);
  const std::string newVersion = "1." + std::string(252, '3');
  fixture::Bvdt table = Image(machine.Model, "1.30");
  table.Versions = newVersion;
  UseImage(table);
  Env.Keys().QueueText(u"y");

  EXPECT_EQ(Check(), 0);

  // The raw transcript keeps the \r\n line ends, so the dialog is matched whole and any cut or
  // lost piece of either version fails.
  EXPECT_EQ(Env.Screen().RawTranscript(), "About to replace Dell System\r\nPress 'Y' to replace \"" + machine.Version +
                                              "\" BIOS with \"" + newVersion + "\" BIOS\r\n\r\n");
}

TEST_F(IdentityTest, DellWithNoPauseAsksNothing) {
  Platform machine;
  machine.Profile = kDell;
  // -nopause lets the older image through with no dialog; no key is queued, so a wait would find
  // nothing.
  Prepare(machine, kVersionCheck, {u"-nopause"});
  UseImage(Image(machine.Model, "1.20"));

  EXPECT_EQ(Check(), 0);

  EXPECT_EQ(Screen(), "");
}

TEST_F(IdentityTest, DellRefusalOfTheBiosIsPutToTheUser) {
  Platform machine;
  machine.Profile = kDell;
  // Sets the Lacks bit for the conditional request that CheckByBios=1 asks the BIOS for; the
  // expected result is the ordinary replace dialog answered by Y.
  machine.Edit = [](SIM_BIOS_PROFILE* Profile) { Profile->Permissions.Lacks |= SIM_BIOS_LACKS_CONDITIONAL; };
  Prepare(machine, "[Platform_Check]\nFlag=0\n[Bios_Version_Check]\nFlag=1\nCheckByBios=1\n");
  UseImage(Image(machine.Model, "1.30"));
  Env.Keys().QueueText(u"Y");

  EXPECT_EQ(Check(), 0);

  EXPECT_EQ(Screen(), Replace("1.30"));
}

// ---- The model mismatch box ----

std::vector<std::string> MismatchBox(const std::string& Cannot, const std::string& In) {
  // Right-aligns Text in the 76 columns inside the frame: "Cannot use a "Latitude 7" BIOS" is 30
  // characters, so 46 blanks precede it and the row is 80 wide.
  auto right = [](const std::string& Text) { return "# " + std::string(76 - Text.size(), ' ') + Text + " #"; };
  return {
      "#===================================== ERROR ==================================#",
      right(Cannot),
      right(In),
      "#                                                                              #",
      "# Rom update not performed.                                                    #",
      "# press any key to exit.                                                       #",
      "#==============================================================================#",
  };
}

class DellBoxTest : public IdentityTest {
 protected:
  // Each row must be FRAME_COLUMNS wide with the alert attribute in every cell; the row under the
  // box stays empty and the console returns to the normal attribute afterwards.
  void ExpectBox(const std::vector<std::string>& Rows) {
    for (size_t i = 0; i < Rows.size(); i++) {
      ASSERT_EQ(Rows[i].size(), size_t(FRAME_COLUMNS)) << "row " << i;
      EXPECT_EQ(Env.Screen().RowText(i), Rows[i]) << "row " << i;
      for (UINTN column = 0; column < FRAME_COLUMNS; column++) {
        ASSERT_EQ(Env.Screen().AttributeAt(column, i), CONSOLE_ALERT_ATTRIBUTE) << column << "," << i;
      }
    }
    EXPECT_EQ(Env.Screen().RowText(Rows.size()), "");
    EXPECT_EQ(Env.Screen().Attribute(), CONSOLE_NORMAL_ATTRIBUTE);
  }
};

TEST_F(DellBoxTest, ModelMismatchShowsTheBoxAndWaits) {
  Platform machine;
  machine.Profile = kDell;
  machine.Model = "Latitude 7";
  Prepare(machine, kNameCheck);
  UseImage(Image("Precision 9", "1.30"));
  // x answers the box's press any key to exit; Pending() then proves the box waited for it.
  Env.Keys().QueueText(u"x");

  EXPECT_EQ(Check(), PLATFORM_CHECK_FAILED);

  ExpectBox(MismatchBox("Cannot use a \"Latitude 7\" BIOS", "In a \"Precision 9\" "));
  EXPECT_EQ(Env.Keys().Pending(), 0u);
}

TEST_F(DellBoxTest, MatchingModelShowsNothing) {
  Platform machine;
  machine.Profile = kDell;
  Prepare(machine, kNameCheck);
  UseImage(Image(machine.Model, "1.30"));

  EXPECT_EQ(Check(), 0);

  EXPECT_EQ(Screen(), "");
}

// An image's model name may be 254 characters; the box keeps its 80
// columns and shows the start of the text.
TEST_F(DellBoxTest, LongModelNameIsCutToTheRow) {
  Platform machine;
  machine.Profile = kDell;
  Prepare(machine, kNameCheck);
  const std::string longName(200, 'M');
  fixture::Bvdt table = Image("Short", "1.30");
  // Models holds 200 M's, so the In row gets far more text than fits.
  table.Models = longName;
  UseImage(table);
  Env.Keys().QueueText(u"x");

  EXPECT_EQ(Check(), PLATFORM_CHECK_FAILED);

  // Cut to 76 characters, the In row has no padding and no closing quote.
  const std::string in = ("In a \"" + longName).substr(0, 76);
  ExpectBox(MismatchBox("Cannot use a \"" + machine.Model + "\" BIOS", in));
}

}  // namespace
