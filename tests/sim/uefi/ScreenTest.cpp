// ConOut's screen model: wrap, scroll, attributes, cursor, box characters.
#include <gtest/gtest.h>

#include <string>

#include "tests/sim/uefi/support/EnvFixture.h"

namespace {

// Print sends a UTF-16 string through ConOut->OutputString and returns its status. Screen is a
// reference to the environment's screen model, bound when the fixture is built, so every test
// reads back the cells the protocol wrote.
class ScreenTest : public EnvTest {
 protected:
  EFI_STATUS Print(const std::u16string& Text) { return ST->ConOut->OutputString(ST->ConOut, Text.c_str()); }
  hostenv::ScreenModel& Screen = Env.Screen();
};

TEST_F(ScreenTest, CarriageReturnAndLineFeedMoveTheCursor) {
  // Trace: "Hello" then CR LF leaves the cursor at row 1, column 0. "World" ends at column 5. The
  // lone LF moves to row 2 and keeps column 5, so X lands in column 5. CR returns to column 0 and
  // Y fills it, which leaves four blank cells between them and the cursor at column 1.
  ASSERT_EQ(Print(u"Hello\r\nWorld\nX\rY"), EFI_SUCCESS);
  EXPECT_EQ(Screen.RowText(0), "Hello");
  EXPECT_EQ(Screen.RowText(1), "World");
  EXPECT_EQ(Screen.RowText(2), "Y    X");  // LF keeps the column, CR returns to 0
  EXPECT_EQ(ST->ConOut->Mode->CursorColumn, 1);
  EXPECT_EQ(ST->ConOut->Mode->CursorRow, 2);
}

TEST_F(ScreenTest, BackspaceStepsBackWithinTheRow) {
  // A backspace at column 0 leaves the cursor there. Later backspaces only move the cursor and
  // erase nothing, so b survives and X overwrites a.
  ASSERT_EQ(Print(u"\bab\b\bX"), EFI_SUCCESS);
  EXPECT_EQ(Screen.RowText(0), "Xb");
  EXPECT_EQ(Screen.CursorColumn(), 1u);
}

TEST_F(ScreenTest, EightyColumnsWrapToTheNextRow) {
  const std::u16string Row(80, u'#');
  // The 80th character fills the last column, and the 81st starts row 1, so a full row does not
  // leave a blank row after it.
  ASSERT_EQ(Print(Row + u"next"), EFI_SUCCESS);
  EXPECT_EQ(Screen.RowText(0), std::string(80, '#'));
  EXPECT_EQ(Screen.RowText(1), "next");
  // CR goes back to column 0 of row 1 and the 80 '=' overwrite that whole row. The cursor then
  // sits at row 2, column 0, so filling the last column moves the cursor to the next row at once.
  ASSERT_EQ(Print(u"\r" + std::u16string(80, u'=')), EFI_SUCCESS);
  EXPECT_EQ(Screen.CursorRow(), 2u);
  EXPECT_EQ(Screen.CursorColumn(), 0u);
}

TEST_F(ScreenTest, PrintingPastTheLastRowScrollsUp) {
  // Trace on a 25-row screen: line Y is written on row 24 and its LF scrolls once; line Z is
  // written on row 24 and its LF scrolls again. Lines A and B are lost, line C is row 0, line Z is
  // row 23, and the cursor rests on the empty row 24.
  for (int Line = 0; Line < 26; ++Line) {
    ASSERT_EQ(Print(u"line " + std::u16string(1, static_cast<char16_t>(u'A' + Line)) + u"\r\n"), EFI_SUCCESS);
  }
  EXPECT_EQ(Screen.RowText(0), "line C");
  EXPECT_EQ(Screen.RowText(23), "line Z");
  EXPECT_EQ(Screen.RowText(24), "");
  EXPECT_EQ(Screen.CursorRow(), 24u);
}

TEST_F(ScreenTest, EveryCellKeepsTheAttributeItWasWrittenWith) {
  // EFI_TEXT_ATTR puts the background in the high nibble, which gives the 0x1F checked below.
  ASSERT_EQ(ST->ConOut->SetAttribute(ST->ConOut, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE)), EFI_SUCCESS);
  ASSERT_EQ(Print(u"ab"), EFI_SUCCESS);
  ASSERT_EQ(ST->ConOut->SetAttribute(ST->ConOut, 0x7F), EFI_SUCCESS);
  ASSERT_EQ(Print(u"c"), EFI_SUCCESS);
  EXPECT_EQ(Screen.AttributeAt(0, 0), 0x1F);
  EXPECT_EQ(Screen.AttributeAt(1, 0), 0x1F);
  EXPECT_EQ(Screen.AttributeAt(2, 0), 0x7F);
  // Cell 3 was never written, so it still has the model's default attribute.
  EXPECT_EQ(Screen.AttributeAt(3, 0), hostenv::ScreenModel::kDefaultAttribute);
  EXPECT_EQ(ST->ConOut->Mode->Attribute, 0x7F);
  // The refused value leaves the current attribute at 0x7F. ClearScreen then fills every cell with
  // it, down to the bottom-right cell at (79, 24).
  EXPECT_EQ(ST->ConOut->SetAttribute(ST->ConOut, 0x80), EFI_UNSUPPORTED);
  ASSERT_EQ(ST->ConOut->ClearScreen(ST->ConOut), EFI_SUCCESS);
  EXPECT_EQ(Screen.AttributeAt(79, 24), 0x7F);
  EXPECT_EQ(Screen.RowText(0), "");
}

TEST_F(ScreenTest, CursorPositionIsCheckedAgainstTheMode) {
  // Valid positions are columns 0 to 79 and rows 0 to 24. One past either bound is
  // EFI_UNSUPPORTED.
  EXPECT_EQ(ST->ConOut->SetCursorPosition(ST->ConOut, 79, 24), EFI_SUCCESS);
  EXPECT_EQ(ST->ConOut->SetCursorPosition(ST->ConOut, 80, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(ST->ConOut->SetCursorPosition(ST->ConOut, 0, 25), EFI_UNSUPPORTED);
  ASSERT_EQ(ST->ConOut->SetCursorPosition(ST->ConOut, 75, 21), EFI_SUCCESS);
  // Text lands at the position that was set, and RowText reports the unwritten cells to its left
  // as spaces.
  ASSERT_EQ(Print(u" 50%"), EFI_SUCCESS);
  EXPECT_EQ(Screen.RowText(21), std::string(75, ' ') + " 50%");
  ASSERT_EQ(ST->ConOut->EnableCursor(ST->ConOut, FALSE), EFI_SUCCESS);
  EXPECT_FALSE(Screen.CursorVisible());
  EXPECT_EQ(ST->ConOut->Mode->CursorVisible, FALSE);
}

TEST_F(ScreenTest, BoxCharactersReadBackAsUtf8) {
  // Each box-drawing or block-element code unit is kept as written in its cell, as CharacterAt
  // shows, and RowText encodes the row as UTF-8.
  const CHAR16 Box[] = {BOXDRAW_DOWN_RIGHT, BOXDRAW_HORIZONTAL, BOXDRAW_DOWN_LEFT, BLOCKELEMENT_FULL_BLOCK,
                        BLOCKELEMENT_LIGHT_SHADE, 0};
  ASSERT_EQ(ST->ConOut->OutputString(ST->ConOut, Box), EFI_SUCCESS);
  EXPECT_EQ(Screen.RowText(0), "\u250C\u2500\u2510\u2588\u2591");
  EXPECT_EQ(Screen.CharacterAt(1, 0), BOXDRAW_HORIZONTAL);
}

TEST_F(ScreenTest, UnknownGlyphsAreReported) {
  // TestString refuses a string that has a character with no glyph in the model. OutputString
  // reports the same character with the warning status instead of an error.
  const CHAR16 Kanji[] = {0x6F22, 0};
  EXPECT_EQ(ST->ConOut->TestString(ST->ConOut, Kanji), EFI_UNSUPPORTED);
  EXPECT_EQ(ST->ConOut->TestString(ST->ConOut, u"ok\r\n"), EFI_SUCCESS);
  EXPECT_EQ(ST->ConOut->OutputString(ST->ConOut, Kanji), EFI_WARN_UNKNOWN_GLYPH);
}

TEST_F(ScreenTest, ModeZeroIs80x25AndModeOneIsUnsupported) {
  UINTN Columns = 0;
  UINTN Rows = 0;
  // MaxMode is 2, but only mode 0 (80x25) is accepted by QueryMode and SetMode.
  ASSERT_EQ(ST->ConOut->QueryMode(ST->ConOut, 0, &Columns, &Rows), EFI_SUCCESS);
  EXPECT_EQ(Columns, 80u);
  EXPECT_EQ(Rows, 25u);
  EXPECT_EQ(ST->ConOut->QueryMode(ST->ConOut, 1, &Columns, &Rows), EFI_UNSUPPORTED);
  EXPECT_EQ(ST->ConOut->Mode->MaxMode, 2);
  ASSERT_EQ(Print(u"text"), EFI_SUCCESS);
  // A refused SetMode leaves the screen as it was. A successful SetMode(0) clears it and moves the
  // cursor home.
  EXPECT_EQ(ST->ConOut->SetMode(ST->ConOut, 1), EFI_UNSUPPORTED);
  EXPECT_EQ(Screen.RowText(0), "text");
  ASSERT_EQ(ST->ConOut->SetMode(ST->ConOut, 0), EFI_SUCCESS);
  EXPECT_EQ(Screen.RowText(0), "");
  EXPECT_EQ(Screen.CursorColumn(), 0u);
}

TEST_F(ScreenTest, StdErrWritesTheSameScreen) {
  // StdErr shares ConOut's screen and its Mode structure, so writes through either one go to the
  // same cells and cursor.
  ASSERT_EQ(ST->StdErr->OutputString(ST->StdErr, u"oops"), EFI_SUCCESS);
  EXPECT_EQ(Screen.RowText(0), "oops");
  EXPECT_EQ(ST->StdErr->Mode, ST->ConOut->Mode);
}

TEST_F(ScreenTest, TranscriptsKeepWhatScrolledAway) {
  // RawTranscript keeps every printed character in order and ignores cursor moves and clears, so
  // "moved" follows "third" directly. PlainTranscript keeps lines: the jump to row 10 and the
  // clear each start a new line, and the 81 dashes split at the wrap into a full row and a row
  // with one dash.
  ASSERT_EQ(Print(u"first\r\n\r\nthird"), EFI_SUCCESS);
  ASSERT_EQ(ST->ConOut->SetCursorPosition(ST->ConOut, 0, 10), EFI_SUCCESS);
  ASSERT_EQ(Print(u"moved"), EFI_SUCCESS);
  ASSERT_EQ(ST->ConOut->ClearScreen(ST->ConOut), EFI_SUCCESS);
  ASSERT_EQ(Print(u"after clear\r\n" + std::u16string(81, u'-')), EFI_SUCCESS);
  EXPECT_EQ(Screen.RawTranscript(), "first\r\n\r\nthirdmovedafter clear\r\n" + std::string(81, '-'));
  EXPECT_EQ(Screen.PlainTranscript(),
            "first\n\nthird\nmoved\nafter clear\n" + std::string(80, '-') + "\n-\n");
}

}  // namespace
