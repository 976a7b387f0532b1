// Console output as the user sees it: long texts, and framed boxes whose
// rows fill exactly one 80-column line each.
#include <string>
#include <vector>

#include "driver/core/Console.h"
#include "tests/driver/core/DriverHarness.h"

namespace {
using drivertest::Ascii;
using drivertest::DriverTest;

// Calls the console routines directly, without a driver image, and starts each test from an empty
// screen transcript so only its own output is compared.
class ConsoleTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    UseDriverDirectly();
    Env.Screen().ClearTranscripts();
  }

  // Everything the console was sent, in order, with the characters reduced to ASCII by the screen.
  const std::string& Raw() { return Env.Screen().RawTranscript(); }
};

// A text cycling through the lowercase alphabet, e.g. Pattern(28) is "abc...zab", so any cut point
// can be recognised in the output.
std::u16string Pattern(size_t Length) {
  std::u16string text;
  for (size_t i = 0; i < Length; i++) {
    text.push_back(static_cast<CHAR16>(u'a' + i % 26));
  }
  return text;
}

TEST_F(ConsoleTest, PrintCutsWhatPrintLongTextShowsWhole) {
  const std::u16string text = Pattern(700);

  // Print shows only the first 320 characters of the 700.
  Print(u"%s", text.c_str());
  const std::string cut = Raw();
  Env.Screen().ClearTranscripts();
  PrintLongText(u"%s", text.c_str());

  // The cut sits at the 320th character of the pattern, not at a line or word boundary.
  EXPECT_EQ(cut, Ascii(text.substr(0, 320)));
  EXPECT_EQ(Raw(), Ascii(text));
}

TEST_F(ConsoleTest, LongTextStopsAt2047Characters) {
  const std::u16string text = Pattern(3000);

  PrintLongText(u"%s", text.c_str());

  // PrintLongText stops after 2047 characters, so 953 of the 3000 are never shown.
  EXPECT_EQ(Raw(), Ascii(text.substr(0, 2047)));
}

TEST_F(ConsoleTest, CarriageReturnsBeforeLineFeedsLeaveTheFormatOnly) {
  std::u16string format = u"one\r\ntwo\r\r\n%s|\r";

  // The format's lone CR before LF ("two\r\r\n") collapses to a single CR LF; a CR not followed by
  // LF, like the final one, stays as it is.
  PrintLongText(format.c_str(), u"a\r\nb");

  // Each line break of the format prints as CR LF; the argument's own
  // characters are copied as they are.
  EXPECT_EQ(Raw(), "one\r\ntwo\r\na\r\nb|\r");
  // The rewrite of line breaks happens on the printed copy; the caller's format buffer comes back
  // unchanged.
  EXPECT_EQ(format, u"one\r\ntwo\r\r\n%s|\r");
}

struct BoxCase {
  const char* Name;
  std::u16string Box;
  std::u16string Argument;  // the box's one %s, or empty for none
  // Used only when Argument is empty: then it is passed as the box's single variadic value.
  UINT32 Number;            // the box's one %3d, when it has one
  // The expected screen rows, each exactly FRAME_COLUMNS wide, from the top of the screen.
  std::vector<std::string> Rows;
};

class FramedBoxTest : public ConsoleTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(FramedBoxTest, EveryRowFillsOneLine) {
  const BoxCase& c = GetParam();

  // The box gets either a text argument or a number, never both, depending on which placeholder
  // its format holds.
  if (!c.Argument.empty()) {
    PrintFramedBox(CONSOLE_ALERT_ATTRIBUTE, c.Box.c_str(), c.Argument.c_str());
  } else {
    PrintFramedBox(CONSOLE_ALERT_ATTRIBUTE, c.Box.c_str(), c.Number);
  }

  for (size_t row = 0; row < c.Rows.size(); row++) {
    // Guards the test data first: a row of the wrong width would make the comparison below
    // meaningless.
    ASSERT_EQ(c.Rows[row].size(), FRAME_COLUMNS);
    EXPECT_EQ(Env.Screen().RowText(row), c.Rows[row]) << "row " << row;
    // Every cell of every row, the spaces included, must carry the alert colour, so the colour
    // covers the whole frame and not just the text.
    for (UINTN column = 0; column < FRAME_COLUMNS; column++) {
      ASSERT_EQ(Env.Screen().AttributeAt(column, row), CONSOLE_ALERT_ATTRIBUTE) << column << "," << row;
    }
  }
  // The row after the box stays empty, and the cursor ends one row below it.
  EXPECT_EQ(Env.Screen().RowText(c.Rows.size()), "");
  EXPECT_EQ(Env.Screen().CursorRow(), c.Rows.size() + 1);
  // The console attribute returns to normal once the box is drawn, so later output is not
  // coloured.
  EXPECT_EQ(Env.Screen().Attribute(), CONSOLE_NORMAL_ATTRIBUTE);
}

// Top and bottom edge: # then 78 = then #, 80 columns in all.
const std::string kEdge = "#" + std::string(78, '=') + "#";
const std::string kBlank = "#" + std::string(78, ' ') + "#";

// In the error box the second row's closing # comes from the next literal, which joins it before
// FRAME_BLANK_ROW. In the placeholder box %3d with 30 prints " 30" and %% prints %. In the
// right-aligned box %76s pads the 10-character argument with 66 spaces.
INSTANTIATE_TEST_SUITE_P(
    Boxes, FramedBoxTest,
    testing::Values(
        BoxCase{"ErrorBox",
                u"#===================================== ERROR ==================================#"
                u"# Battery must be installed.                                                   "
                u"#" FRAME_BLANK_ROW u"# Rom update not performed.                                                    #"
                u"# press any key to exit.                                                       #" FRAME_EDGE_ROW,
                u"",
                0,
                {"#===================================== ERROR ==================================#",
                 "# Battery must be installed.                                                   #", kBlank,
                 "# Rom update not performed.                                                    #",
                 "# press any key to exit.                                                       #", kEdge}},
        BoxCase{"PercentPlaceholder",
                FRAME_EDGE_ROW u"#                and DC capacity should over %3d%% during flash BIOS            "
                               u"#" FRAME_EDGE_ROW,
                u"",
                30,
                {kEdge, "#                and DC capacity should over  30% during flash BIOS            #", kEdge}},
        BoxCase{"RightAlignedText",
                FRAME_EDGE_ROW u"# %76s #" FRAME_EDGE_ROW,
                u"In a \"X1\" ",
                0,
                {kEdge, "# " + std::string(66, ' ') + "In a \"X1\"  #", kEdge}},
        // Six rows of 80 make 480 characters, more than one Print shows.
        BoxCase{"SixRows",
                FRAME_EDGE_ROW FRAME_BLANK_ROW FRAME_BLANK_ROW FRAME_BLANK_ROW FRAME_BLANK_ROW FRAME_EDGE_ROW,
                u"",
                0,
                {kEdge, kBlank, kBlank, kBlank, kBlank, kEdge}}),
    [](const testing::TestParamInfo<BoxCase>& Info) { return std::string(Info.param.Name); });

TEST_F(ConsoleTest, CursorAndAttributeReachTheScreen) {
  // Column 10, row 4; the next Print must land exactly there.
  SetConsoleCursor(10, 4);
  SetConsoleAttribute(0x1F);
  ShowConsoleCursor(FALSE);
  Print(u"x");

  EXPECT_EQ(Env.Screen().CharacterAt(10, 4), u'x');
  EXPECT_EQ(Env.Screen().AttributeAt(10, 4), 0x1F);
  EXPECT_FALSE(Env.Screen().CursorVisible());
}
}  // namespace
