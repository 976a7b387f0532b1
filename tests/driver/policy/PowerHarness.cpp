/*
 * Holds the framed boxes the power tests expect to see and the fixture that sets up one power case
 * and reads the screen back. Prepare starts from a named simulated BIOS profile and overwrites
 * only its AC flag, battery percent and handshake bound. It then checks that SMI is supported,
 * loads the ini text, records the options, and clears the screen and its transcripts. After the
 * code under test runs, ExpectBox compares the screen model with a box whose percent placeholder
 * has been filled with the bound. It checks the text and the alert attribute of every cell of
 * every row, the blank row below the box, the cursor and the restored attribute.
 */
#include "tests/driver/policy/PowerHarness.h"

#include <cstdio>

#include "driver/core/Console.h"
#include "driver/smi/Platform.h"
#include "tests/driver/policy/PolicySetup.h"

namespace powertest {

// ExpectBox asserts that every row is exactly FRAME_COLUMNS wide once any placeholder is filled,
// so a mistyped row fails on its width before its text is compared. The rules tests show kE1 for a
// battery below the bound in the error-box profile.
const std::vector<std::string> kE1 = {
    "#===================================== ERROR ==================================#",
    "# Battery capacity too low.                                                    #",
    "#                                                                              #",
    "# Rom update not performed.                                                    #",
    "# press any key to exit.                                                       #",
    "#==============================================================================#",
};
// In the error-box profile this box is checked before kE3: with neither AC nor battery, the rules
// tests expect this one.
const std::vector<std::string> kE2 = {
    "#===================================== ERROR ==================================#",
    "# An External power adapter must be connected.                                 #",
    "#                                                                              #",
    "# Rom update not performed.                                                    #",
    "# press any key to exit.                                                       #",
    "#==============================================================================#",
};
// Shown in the error-box profile for a battery percent of 0 or above 100 while AC is present.
const std::vector<std::string> kE3 = {
    "#===================================== ERROR ==================================#",
    "# Battery must be installed.                                                   #",
    "#                                                                              #",
    "# Rom update not performed.                                                    #",
    "# press any key to exit.                                                       #",
    "#==============================================================================#",
};
// The one box of its profile for every failure. The row holding "%3d%%" is typed one character
// wider than the frame, because Filled turns those five characters into four, for example " 25%".
const std::vector<std::string> kE4 = {
    "#==================================== ERROR ===================================#",
    "#                                                                              #",
    "#                         System must plug-in AC cord                          #",
    "#                and DC capacity should over %3d%% during flash BIOS            #",
    "#                                                                              #",
    "#==============================================================================#",
};
// Shown when both AC and battery are tested and AC is absent.
const std::vector<std::string> kW1 = {
    "#==============================================================================#",
    "#                       Warning: No AC Connected                               #",
    "# This process requires AC power and a charged battery to avoid an accidental  #",
    "# power-off during an update.                                                  #",
    "#==============================================================================#",
};
// Shown when both are tested and there is no battery, which includes a reported percent above 100.
const std::vector<std::string> kW2 = {
    "#==============================================================================#",
    "#                       Warning: No Battery Connected                          #",
    "# This process requires AC power and a charged battery to avoid an accidental  #",
    "# power-off during an update.                                                  #",
    "#==============================================================================#",
};
// Shown when both are tested and the battery is below the bound. The rules tests pass the bound
// with it, though this box has no placeholder to fill.
const std::vector<std::string> kW3 = {
    "#==============================================================================#",
    "#                       Warning: Battery Too Low                               #",
    "# This process requires AC power and a charged battery to avoid an accidental  #",
    "# power-off during an update. Connect the AC adapter and make sure a charged   #",
    "# battery is in the computer.                                                  #",
    "#==============================================================================#",
};
// Shown when only the adapter is tested, which is the default, and AC is absent.
const std::vector<std::string> kW4 = {
    "#==============================================================================#",
    "#                           Warning: No AC Connected                           #",
    "# This process requires AC power to avoid an accidental power-off during an    #",
    "# update.                                                                      #",
    "#==============================================================================#",
};
// Shown when only the battery is tested and none is reported.
const std::vector<std::string> kW5 = {
    "#==============================================================================#",
    "#                        Warning: No Battery Connected                         #",
    "# This process requires a charged battery to avoid an accidental power-off     #",
    "# during an update.                                                            #",
    "#==============================================================================#",
};
// Shown when only the battery is tested and it is below the bound. Its placeholder row is one
// character wider than the frame, as in kE4.
const std::vector<std::string> kW6 = {
    "#==============================================================================#",
    "#                           Warning: Battery Too Low                           #",
    "# This process requires a %3d%% full battery to avoid an accidental power-off   #",
    "# during an update.                                                            #",
    "#==============================================================================#",
};

namespace {
// Takes Row by value, so the shared box rows are never changed. Only the first placeholder is
// replaced, and a row without one comes back as it was.
std::string Filled(std::string Row, UINT32 Bound) {
  // This is the literal text typed into the box rows to be found and replaced. It is not used as a
  // format here.
  const std::string placeholder = "%3d%%";
  size_t at = Row.find(placeholder);
  if (at != std::string::npos) {
    char number[8];
    // "%3u" right-aligns the bound in three columns: 7 gives "  7%", 25 gives " 25%" and 200 gives
    // "200%". Every bound up to three digits therefore yields four characters.
    std::snprintf(number, sizeof(number), "%3u%%", Bound);
    // The replacement is one character shorter than the placeholder, which is what brings the
    // wider typed row down to the frame width.
    Row.replace(at, placeholder.size(), number);
  }
  return Row;
}
}  // namespace

// Runs the platform fixture's setup and then Ready, before any test calls Prepare to install its
// own profile.
void PowerTest::SetUp() {
  PlatformTest::SetUp();
  Ready();
}

// Tests call this inside ASSERT_NO_FATAL_FAILURE, because its ASSERTs only return from Prepare
// itself.
void PowerTest::Prepare(const PowerState& State, const std::string& Ini,
                        const std::vector<std::u16string>& Options) {
  // Starting from the named profile keeps every other field, such as the platform maker, as that
  // profile gives it.
  SIM_BIOS_PROFILE profile = LoadProfile(State.Profile);
  profile.Power.AcPresent = State.AcPresent;
  profile.Power.BatteryPercent = State.BatteryPercent;
  // The BIOS bound goes into the handshake data. The rules cases show it is the bound used when
  // the ini text sets none.
  profile.Handshake.BatteryBound = State.BiosBound;
  UseProfile(profile);
  // On failure this returns at once, so no ini text or options are loaded against an unsupported
  // platform.
  ASSERT_TRUE(SMI_IsSupport());
  // ASSERT_NO_FATAL_FAILURE makes a fatal failure inside the helper return from Prepare as well,
  // instead of going on with half a setup.
  ASSERT_NO_FATAL_FAILURE(policytest::LoadIni(Ini));
  ASSERT_NO_FATAL_FAILURE(policytest::RecordOptions(Options));
  // Clearing after all setup output means the box is expected from row 0, and an empty transcript
  // means the check itself printed nothing.
  Env.Screen().ClearScreen();
  Env.Screen().ClearTranscripts();
}

void PowerTest::ExpectBox(const ExpectedBox& Box, UINTN FirstRow) {
  // With no rows, the test demands that the transcript be empty, not only the screen, so even
  // output that was later overwritten counts as a failure.
  if (Box.Rows == nullptr) {
    EXPECT_EQ(Env.Screen().PlainTranscript(), "");
    return;
  }
  const std::vector<std::string>& rows = *Box.Rows;
  for (size_t i = 0; i < rows.size(); i++) {
    const UINTN row = FirstRow + i;
    const std::string expected = Filled(rows[i], Box.Bound);
    // The width is checked first, so a box typed at the wrong width stops here with its row index.
    ASSERT_EQ(expected.size(), size_t(FRAME_COLUMNS)) << "row " << i;
    EXPECT_EQ(Env.Screen().RowText(row), expected) << "row " << i;
    // Every cell across the frame must carry the alert attribute, not only the printed characters.
    for (UINTN column = 0; column < FRAME_COLUMNS; column++) {
      ASSERT_EQ(Env.Screen().AttributeAt(column, row), CONSOLE_ALERT_ATTRIBUTE) << column << "," << row;
    }
  }
  // The box is followed by one blank row. For a 6-row box at row 0, row 6 is empty and the cursor
  // is on row 7.
  EXPECT_EQ(Env.Screen().RowText(FirstRow + rows.size()), "");
  EXPECT_EQ(Env.Screen().CursorRow(), FirstRow + rows.size() + 1);
  // The attribute must be back to normal, so later output is not drawn in the alert colours.
  EXPECT_EQ(Env.Screen().Attribute(), CONSOLE_NORMAL_ATTRIBUTE);
}

}  // namespace powertest
