// The console as updsim shows it: plain lines once final, or a terminal
// kept equal to the 80x25 screen with ANSI escapes.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/updsim/ConsoleView.h"

namespace updsim_test {
namespace {

// Env is the simulated firmware whose ConOut and StdErr the watch observes, and Shown collects
// whatever the view under test writes.
class ConsoleViewTest : public testing::Test {
 protected:
  // Text goes through ConOut's OutputString as firmware code would send it, so the watch sees it
  // exactly as it sees real output.
  void Print(const std::u16string& Text) { Out()->OutputString(Out(), Text.c_str()); }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out() { return Env.SystemTable()->ConOut; }

  hostenv::Environment Env;
  std::ostringstream Shown;
};

TEST_F(ConsoleViewTest, PlainLinesAppearOnceFinal) {
  updsim::PlainView view(Shown);
  updsim::ConsoleWatch watch(Env, view);
  Print(u"first\r\nsec");
  // "sec" has no line break yet, so only the finished first line has reached the view.
  EXPECT_EQ(Shown.str(), "first\n");
  Print(u"ond");
  // StdErr shares the screen with ConOut, so its leading CRLF ends the pending "second" line.
  Env.SystemTable()->StdErr->OutputString(Env.SystemTable()->StdErr, u"\r\nerr");
  EXPECT_EQ(Shown.str(), "first\nsecond\n");
  // A progress line rewritten in place is shown as the user last saw it.
  Out()->SetCursorPosition(Out(), 0, 5);
  Print(u" 10%");
  Out()->SetCursorPosition(Out(), 0, 5);
  Print(u"100%");
  watch.Finish();
  // Rows 3 and 4 were never written, and the expected transcript has no blank lines for them.
  EXPECT_EQ(Shown.str(), Env.Screen().PlainTranscript());
  EXPECT_EQ(Shown.str(), "first\nsecond\nerr\n100%\n");
}

TEST_F(ConsoleViewTest, TerminalDrawsCellsWithTheirColoursWhereTheModelHasThem) {
  updsim::TerminalView view(Shown);
  updsim::ConsoleWatch watch(Env, view);
  const std::string start = Shown.str();
  // Setup resets colours to white on black (37;40), clears the screen, homes the cursor and sets
  // the scroll region to all 25 rows.
  EXPECT_EQ(start, "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[1;25r");
  Out()->SetAttribute(Out(), EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE));
  Out()->SetCursorPosition(Out(), 5, 3);
  Print(u"Hi\u2500");
  Out()->EnableCursor(Out(), FALSE);
  const std::string drawn = Shown.str().substr(start.size());
  // ANSI positions are 1-based, so column 5, row 3 becomes 4;6; yellow on blue is 93;44, and
  // U+2500 is sent as its three UTF-8 bytes.
  EXPECT_NE(drawn.find("\x1b[4;6H\x1b[0;93;44mHi\xE2\x94\x80"), std::string::npos) << drawn;
  // After three characters from column 5 the cursor is at column 8, which is 1-based column 9.
  EXPECT_NE(drawn.find("\x1b[4;9H\x1b[?25l"), std::string::npos) << "cursor where the model has it, hidden";
  watch.Finish();
  // The picture's last used row is 1-based row 4, so the cursor is left at row 5.
  const std::string end = "\x1b[r\x1b[0m\x1b[?25h\x1b[5;1H";
  EXPECT_EQ(Shown.str().substr(Shown.str().size() - end.size()), end)
      << "terminal settings back, prompt below the picture";
}

TEST_F(ConsoleViewTest, TerminalScrollsWithTheModel) {
  updsim::TerminalView view(Shown);
  updsim::ConsoleWatch watch(Env, view);
  // Lines A to X fill rows 0 to 23 and leave the cursor on row 24, the bottom one.
  for (char16_t line = u'A'; line <= u'X'; line++) {
    Print(u"line " + std::u16string(1, line) + u"\r\n");
  }
  const size_t before = Shown.str().size();
  Print(u"line Y\r\nlast");
  const std::string scrolled = Shown.str().substr(before);
  // The scroll is sent first as a newline on the bottom row, then only the rows whose text
  // changed.
  EXPECT_EQ(scrolled.find("\x1b[25;1H\n"), 0u) << scrolled;
  EXPECT_NE(scrolled.find("Y"), std::string::npos);
  EXPECT_NE(scrolled.find("last"), std::string::npos);
  EXPECT_EQ(scrolled.find("X"), std::string::npos) << "rows that only moved are not drawn again";
  // The scroll pushed "line A" off the top.
  EXPECT_EQ(Env.Screen().RowText(0), "line B");
}

}  // namespace
}  // namespace updsim_test
