/*
 * Keeps an 80-by-25 grid of character cells plus a SIMPLE_TEXT_OUTPUT_MODE holding cursor,
 * attribute and mode, and implements the text-output members over them. OutputString is the only
 * writer of characters: it appends to the raw transcript, then steps the cursor one character at a
 * time, calling NextRow for line feeds and wraps. Rows reach the plain transcript only through
 * LeaveRow, which adds the cursor row while RowPending_ is set; NextRow, ClearScreen and
 * row-changing cursor moves call it before the cursor leaves.
 */
#include "sim/uefi/Screen.h"

#include <optional>

#include "sim/uefi/fs/Names.h"
#include "uefi/Protocol/SimpleTextIn.h"

namespace hostenv {
namespace {

constexpr UINTN kModes = 2;
// Longest string OutputString and TestString accept, 1,048,576 characters; a string BoundedText
// cannot read within it gets EFI_INVALID_PARAMETER.
constexpr size_t kMaxStringChars = 1 << 20;

}  // namespace

bool IsKnownGlyph(CHAR16 C) {
  return (C >= 0x20 && C <= 0x7E) || (C >= 0xA0 && C <= 0xFF) || (C >= 0x2190 && C <= 0x2193) ||
         (C >= 0x2500 && C <= 0x25A0) || C == 0x25B2 || C == 0x25BA || C == 0x25BC || C == 0x25C4;
}

ScreenModel::ScreenModel() : Cells_(kColumns * kRows), Mode_{} {
  Mode_.MaxMode = static_cast<INT32>(kModes);
  Mode_.Attribute = kDefaultAttribute;
  Mode_.CursorVisible = TRUE;
  Blank();
}

void ScreenModel::Blank() {
  for (Cell& C : Cells_) {
    C = Cell{u' ', static_cast<UINT8>(Mode_.Attribute)};
  }
  Mode_.CursorColumn = 0;
  Mode_.CursorRow = 0;
}

void ScreenModel::LeaveRow() {
  if (RowPending_) {
    Lines_.push_back(RowText(CursorRow()));
    RowPending_ = false;
  }
}

void ScreenModel::NextRow() {
  // Set before LeaveRow so a line feed always adds the row, even one never written: two line feeds
  // in a row add an empty line.
  RowPending_ = true;
  LeaveRow();
  if (CursorRow() + 1 < kRows) {
    ++Mode_.CursorRow;
    return;
  }
  // On the last row every row moves up one and the bottom row is blanked in the current attribute;
  // the cursor row stays the same.
  for (UINTN Row = 0; Row + 1 < kRows; ++Row) {
    for (UINTN Column = 0; Column < kColumns; ++Column) {
      At(Column, Row) = At(Column, Row + 1);
    }
  }
  for (UINTN Column = 0; Column < kColumns; ++Column) {
    At(Column, kRows - 1) = Cell{u' ', static_cast<UINT8>(Mode_.Attribute)};
  }
}

EFI_STATUS ScreenModel::OutputString(const CHAR16* String) {
  const std::optional<std::u16string> Text = hostfs::BoundedText(String, kMaxStringChars);
  if (!Text) {
    return EFI_INVALID_PARAMETER;
  }
  // The raw transcript grows before any character is handled; a rejected string adds nothing.
  Raw_ += hostfs::Utf8(*Text);
  EFI_STATUS Status = EFI_SUCCESS;
  for (const CHAR16 C : *Text) {
    switch (C) {
      case CHAR_CARRIAGE_RETURN:
        // Carriage return leaves RowPending_ alone, so text later written over the same row still
        // ends up as one line.
        Mode_.CursorColumn = 0;
        break;
      case CHAR_LINEFEED:
        NextRow();
        break;
      case CHAR_BACKSPACE:
        if (Mode_.CursorColumn > 0) {
          --Mode_.CursorColumn;
        }
        break;
      default:
        if (C < 0x20) {
          break;
        }
        if (!IsKnownGlyph(C)) {
          // An unknown glyph is still stored; the warning is returned after the whole string is
          // written.
          Status = EFI_WARN_UNKNOWN_GLYPH;
        }
        At(CursorColumn(), CursorRow()) = Cell{C, static_cast<UINT8>(Mode_.Attribute)};
        RowPending_ = true;
        // Writing column 79 brings the column to 80, which wraps: column 0 and NextRow, so the
        // next character lands at the start of the following row.
        if (++Mode_.CursorColumn == static_cast<INT32>(kColumns)) {
          Mode_.CursorColumn = 0;
          NextRow();
        }
        break;
    }
  }
  return Status;
}

EFI_STATUS ScreenModel::TestString(const CHAR16* String) const {
  const std::optional<std::u16string> Text = hostfs::BoundedText(String, kMaxStringChars);
  if (!Text) {
    return EFI_INVALID_PARAMETER;
  }
  for (const CHAR16 C : *Text) {
    // Control characters always pass, even those OutputString ignores; one unknown printable
    // character fails the whole string.
    if (C >= 0x20 && !IsKnownGlyph(C)) {
      return EFI_UNSUPPORTED;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS ScreenModel::QueryMode(UINTN ModeNumber, UINTN* Columns, UINTN* Rows) const {
  if (Columns == nullptr || Rows == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (ModeNumber != 0) {
    return EFI_UNSUPPORTED;
  }
  *Columns = kColumns;
  *Rows = kRows;
  return EFI_SUCCESS;
}

EFI_STATUS ScreenModel::SetMode(UINTN ModeNumber) {
  if (ModeNumber != 0) {
    return EFI_UNSUPPORTED;
  }
  Mode_.Mode = 0;
  return ClearScreen();
}

EFI_STATUS ScreenModel::SetAttribute(UINTN Attribute) {
  if ((Attribute & ~static_cast<UINTN>(0x7F)) != 0) {
    return EFI_UNSUPPORTED;
  }
  Mode_.Attribute = static_cast<INT32>(Attribute);
  return EFI_SUCCESS;
}

EFI_STATUS ScreenModel::ClearScreen() {
  LeaveRow();
  Blank();
  return EFI_SUCCESS;
}

EFI_STATUS ScreenModel::SetCursorPosition(UINTN Column, UINTN Row) {
  if (Column >= kColumns || Row >= kRows) {
    return EFI_UNSUPPORTED;
  }
  // A move within the same row keeps it pending, so the row is added once, when the cursor later
  // leaves it.
  if (Row != CursorRow()) {
    LeaveRow();
  }
  Mode_.CursorColumn = static_cast<INT32>(Column);
  Mode_.CursorRow = static_cast<INT32>(Row);
  return EFI_SUCCESS;
}

EFI_STATUS ScreenModel::EnableCursor(BOOLEAN Visible) {
  Mode_.CursorVisible = Visible ? TRUE : FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS ScreenModel::Reset() {
  Mode_.Attribute = kDefaultAttribute;
  Mode_.CursorVisible = TRUE;
  return SetMode(0);
}

std::string ScreenModel::RowText(UINTN Row) const {
  std::u16string Text;
  for (UINTN Column = 0; Column < kColumns && Row < kRows; ++Column) {
    Text.push_back(At(Column, Row).Character);
  }
  // Trailing spaces go and an all-blank row becomes empty; a row past the last yields an empty
  // string.
  Text.erase(Text.find_last_not_of(u' ') == std::u16string::npos ? 0 : Text.find_last_not_of(u' ') + 1);
  return hostfs::Utf8(Text);
}

std::string ScreenModel::Text() const {
  std::string Result;
  for (UINTN Row = 0; Row < kRows; ++Row) {
    Result += RowText(Row) + "\n";
  }
  return Result;
}

CHAR16 ScreenModel::CharacterAt(UINTN Column, UINTN Row) const {
  return Column < kColumns && Row < kRows ? At(Column, Row).Character : 0;
}

UINT8 ScreenModel::AttributeAt(UINTN Column, UINTN Row) const {
  return Column < kColumns && Row < kRows ? At(Column, Row).Attribute : 0;
}

std::string ScreenModel::PlainTranscript() const {
  std::string Result;
  for (const std::string& Line : Lines_) {
    Result += Line + "\n";
  }
  // The unfinished cursor row is shown as a last line without being added to Lines_.
  if (RowPending_) {
    Result += RowText(CursorRow()) + "\n";
  }
  return Result;
}

void ScreenModel::ClearTranscripts() {
  Raw_.clear();
  Lines_.clear();
}

}  // namespace hostenv
