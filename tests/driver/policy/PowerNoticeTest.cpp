// The AC notice: a red band at the top of a cleared screen with the
// configured message centred in it, later output starting below.
#include <string>
#include <vector>

#include "driver/config/Settings.h"
#include "driver/core/Console.h"
#include "driver/policy/Power.h"
#include "tests/driver/core/DriverHarness.h"
#include "tests/driver/policy/PolicySetup.h"

namespace {
using drivertest::DriverTest;

// Calls ShowAcPowerNotice directly and checks the band's text, colours and cursor on the 25-row
// screen model.
class AcNoticeTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // Each test in this fixture works on the driver directly rather than through a simulated
    // platform.
    UseDriverDirectly();
  }

  // Rows 0 to Lines.size() + 1: the band's edges and the centred lines,
  // white on red up to the 79th column; then the cursor on row 6.
  void ExpectBand(const std::vector<std::string>& Lines) {
    // Row 0 is the band's blank top edge, and the empty row pushed after the lines is its bottom
    // edge.
    std::vector<std::string> rows = {""};
    for (const std::string& line : Lines) {
      // Each line is centred with (80 - width) / 2 leading spaces. The 34-character default line
      // gets 23. Lines wider than 80 wrap instead, which is why the wide-line test does not use
      // this helper.
      rows.push_back(std::string((80 - line.size()) / 2, ' ') + line);
    }
    rows.push_back("");
    for (size_t row = 0; row < rows.size(); row++) {
      EXPECT_EQ(Env.Screen().RowText(row), rows[row]) << "row " << row;
      // Only columns 0 to 78 are required to be alert-coloured.
      for (UINTN column = 0; column < 79; column++) {
        ASSERT_EQ(Env.Screen().AttributeAt(column, row), CONSOLE_ALERT_ATTRIBUTE) << column << "," << row;
      }
    }
    // Every row below the band must be blank, which also shows that output printed before the
    // notice was cleared away.
    for (size_t row = rows.size(); row < 25; row++) {
      EXPECT_EQ(Env.Screen().RowText(row), "") << "row " << row;
    }
    EXPECT_EQ(Env.Screen().CursorColumn(), 0u);
    EXPECT_EQ(Env.Screen().CursorRow(), AC_NOTICE_NEXT_ROW);
    EXPECT_EQ(Env.Screen().Attribute(), CONSOLE_NORMAL_ATTRIBUTE);
  }
};

TEST_F(AcNoticeTest, DefaultTextWhenTheTableHasNoSuchKey) {
  // This line must not survive: ExpectBand demands blank rows outside the band.
  Print(u"earlier output\r\n");

  ShowAcPowerNotice(gSettings.AC_Adapter.SecurityAcWarning);

  ExpectBand({"Please do not remove the AC power!"});
}

TEST_F(AcNoticeTest, ConfiguredLinesAreCentredEachOnItsRow) {
  // The doubled backslashes put a literal \r\n into the ini text, and the notice splits its
  // message there into one centred row per line.
  policytest::LoadIni(
      "[AC_Adapter]\nLauncherAcWarning=AcNote\n"
      "[MessageStringTable]\nAcNote=\"Keep the AC adapter plugged in\\r\\n50% battery is not enough\"\n");

  ShowAcPowerNotice(gSettings.AC_Adapter.LauncherAcWarning);

  ExpectBand({"Keep the AC adapter plugged in", "50% battery is not enough"});
}

TEST_F(AcNoticeTest, LaterOutputStartsBelowTheBand) {
  ShowAcPowerNotice(gSettings.AC_Adapter.SecurityAcWarning);
  Print(u"next");

  // Output after the notice starts on AC_NOTICE_NEXT_ROW in the normal attribute, not in the
  // band's colours.
  EXPECT_EQ(Env.Screen().RowText(AC_NOTICE_NEXT_ROW), "next");
  EXPECT_EQ(Env.Screen().AttributeAt(0, AC_NOTICE_NEXT_ROW), CONSOLE_NORMAL_ATTRIBUTE);
}

TEST_F(AcNoticeTest, LineTooWideToCentreIsStillShown) {
  const std::string wide(85, 'w');
  policytest::LoadIni("[AC_Adapter]\nSecurityAcWarning=AcNote\n[MessageStringTable]\nAcNote=" + wide + "\n");

  ShowAcPowerNotice(gSettings.AC_Adapter.SecurityAcWarning);

  // The 85-character line fills row 1 with 80 characters and wraps its last 5 onto row 2.
  EXPECT_EQ(Env.Screen().RowText(1), wide.substr(0, 80));
  EXPECT_EQ(Env.Screen().RowText(2), wide.substr(80));
}

}  // namespace
