// The text screen behind ConOut and StdErr: 80 columns by 25 rows of
// characters with attributes, the cursor, and two transcripts.
//
// OutputString: CR returns to column 0; LF moves down a row (scrolling at
// the bottom) and keeps the column; BS moves back one column within the
// row; other control characters are ignored. A printable character is
// written with the current attribute and the cursor wraps to the next row
// as soon as column 80 is passed, scrolling from the last row. Mode 0 is
// 80x25; mode 1 (80x50) exists but is unsupported, as on OVMF's serial
// console.
//
// Transcripts: the raw one is everything printed, as UTF-8, control
// characters included. The plain one is the screen's lines as the user
// saw them: a row is added, without trailing blanks, when a line feed or a
// wrap leaves it, or when a cursor move or a clear leaves it after it was
// written to.
#pragma once
#include <string>
#include <vector>

#include "uefi/Protocol/SimpleTextOut.h"

namespace hostenv {

class ScreenModel {
 public:
  static constexpr UINTN kColumns = 80;
  static constexpr UINTN kRows = 25;
  static constexpr UINT8 kDefaultAttribute = EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK);

  ScreenModel();
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  // The protocol members, with their statuses.
  EFI_STATUS Reset();
  EFI_STATUS OutputString(const CHAR16* String);
  EFI_STATUS TestString(const CHAR16* String) const;
  EFI_STATUS QueryMode(UINTN ModeNumber, UINTN* Columns, UINTN* Rows) const;
  EFI_STATUS SetMode(UINTN ModeNumber);
  EFI_STATUS SetAttribute(UINTN Attribute);
  EFI_STATUS ClearScreen();
  EFI_STATUS SetCursorPosition(UINTN Column, UINTN Row);
  EFI_STATUS EnableCursor(BOOLEAN Visible);
  SIMPLE_TEXT_OUTPUT_MODE* Mode() { return &Mode_; }

  // Read-back for tests, text as UTF-8.
  std::string RowText(UINTN Row) const;  // without trailing blanks
  std::string Text() const;              // every row, '\n' after each
  CHAR16 CharacterAt(UINTN Column, UINTN Row) const;
  UINT8 AttributeAt(UINTN Column, UINTN Row) const;
  UINTN CursorColumn() const { return static_cast<UINTN>(Mode_.CursorColumn); }
  UINTN CursorRow() const { return static_cast<UINTN>(Mode_.CursorRow); }
  bool CursorVisible() const { return Mode_.CursorVisible != 0; }
  UINT8 Attribute() const { return static_cast<UINT8>(Mode_.Attribute); }
  const std::string& RawTranscript() const { return Raw_; }
  std::string PlainTranscript() const;
  void ClearTranscripts();

 private:
  struct Cell {
    CHAR16 Character;
    UINT8 Attribute;
  };

  Cell& At(UINTN Column, UINTN Row) { return Cells_[Row * kColumns + Column]; }
  const Cell& At(UINTN Column, UINTN Row) const { return Cells_[Row * kColumns + Column]; }
  void Blank();
  void LeaveRow();
  void NextRow();

  std::vector<Cell> Cells_;
  SIMPLE_TEXT_OUTPUT_MODE Mode_;
  std::string Raw_;
  std::vector<std::string> Lines_;
  bool RowPending_ = false;  // the cursor row changed since it was last added
};

// Every glyph the screen can show: ASCII, Latin-1, arrows, box drawing,
// block elements and the triangles of the UEFI character set.
bool IsKnownGlyph(CHAR16 Character);

}  // namespace hostenv
