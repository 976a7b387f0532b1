// The progress bar on row 21, read back from the screen: filled and empty
// cells with their attributes, the percentage beside them, and redraws only
// when the filled width changes.
#include <string>

#include "driver/config/Settings.h"
#include "driver/core/Progress.h"
#include "driver/core/Timer.h"
#include "tests/driver/core/DriverHarness.h"

namespace {
using drivertest::DriverTest;

class ProgressTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UseDriverDirectly();
  }

  // Columns [From, To) of the bar row hold blanks in Attribute.
  void ExpectCells(UINTN From, UINTN To, UINT8 Attribute) {
    for (UINTN column = From; column < To; column++) {
      ASSERT_EQ(Env.Screen().CharacterAt(column, PROGRESS_ROW), u' ') << column;
      ASSERT_EQ(Env.Screen().AttributeAt(column, PROGRESS_ROW), Attribute) << column;
    }
  }
};

// Percent is the input, Filled the expected count of filled columns, and Shown the percentage text
// after the bar.
struct BarCase {
  UINT32 Percent;
  UINTN Filled;
  const char* Shown;
};

class ProgressBarTest : public ProgressTest, public testing::WithParamInterface<BarCase> {};

// After drawing, the bar's first Filled columns use the filled attribute and the rest up to
// PROGRESS_WIDTH the empty one. The row reads as blanks followed by the percentage. The attribute
// is left at 0x0F and the cursor is hidden.
TEST_P(ProgressBarTest, FillsItsShareOfSeventyFiveColumns) {
  const BarCase& c = GetParam();

  ShowProgress(c.Percent);

  ExpectCells(0, c.Filled, PROGRESS_FILLED_ATTRIBUTE);
  ExpectCells(c.Filled, PROGRESS_WIDTH, PROGRESS_EMPTY_ATTRIBUTE);
  EXPECT_EQ(Env.Screen().RowText(PROGRESS_ROW), std::string(PROGRESS_WIDTH, ' ') + c.Shown);
  EXPECT_EQ(Env.Screen().Attribute(), 0x0F);
  EXPECT_FALSE(Env.Screen().CursorVisible());
}

// Expected widths are Percent*75/100 rounded down: 1 gives 0, 50 gives 37, and 99 gives 74. 150 is
// held to 75 columns and shows as 100%.
INSTANTIATE_TEST_SUITE_P(Percents, ProgressBarTest,
                         testing::Values(BarCase{0, 0, "  0%"}, BarCase{1, 0, "  1%"}, BarCase{50, 37, " 50%"},
                                         BarCase{99, 74, " 99%"}, BarCase{100, 75, "100%"}, BarCase{150, 75, "100%"}),
                         [](const testing::TestParamInfo<BarCase>& Info) {
                           return "Percent" + std::to_string(Info.param.Percent);
                         });

// 4% fills 4*75/100 = 3 columns and 5% still 3, so only the percentage is rewritten. 6% fills 4,
// so a carriage return and the whole bar row follow the text.
TEST_F(ProgressTest, RedrawsOnlyWhenTheFilledWidthChanges) {
  ShowProgress(4);  // 3 columns
  Env.Screen().ClearTranscripts();

  ShowProgress(5);  // still 3
  EXPECT_EQ(Env.Screen().RawTranscript(), "  5%");

  Env.Screen().ClearTranscripts();
  ShowProgress(6);  // 4
  EXPECT_EQ(Env.Screen().RawTranscript(), "  6%\r" + std::string(PROGRESS_WIDTH, ' '));
  ExpectCells(0, 4, PROGRESS_FILLED_ATTRIBUTE);
  ExpectCells(4, PROGRESS_WIDTH, PROGRESS_EMPTY_ATTRIBUTE);
}

// Elapse=1 selects the wider-text variant, whose bar spans PROGRESS_WIDTH_ELAPSED columns. The
// 3500000 clock advance after StartTimer shows as 3sec, and 50% fills 34 columns.
TEST_F(ProgressTest, ElapsedVariantShowsSeconds) {
  gSettings.UI.Elapse = 1;
  StartTimer();
  Env.Clock().Advance(3500000);

  ShowProgress(50);

  ExpectCells(0, 34, PROGRESS_FILLED_ATTRIBUTE);
  ExpectCells(34, PROGRESS_WIDTH_ELAPSED, PROGRESS_EMPTY_ATTRIBUTE);
  EXPECT_EQ(Env.Screen().RowText(PROGRESS_ROW), std::string(PROGRESS_WIDTH_ELAPSED, ' ') + " 50%, 3sec");
}
}  // namespace
