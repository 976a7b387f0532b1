/*
 * Mirrors the simulated console on updsim's output. ConsoleWatch swaps the function pointers of
 * ConOut and StdErr for wrappers. Each wrapper calls the saved original, then lets the view catch
 * up with the screen model. The wrappers get nothing but This, so they reach the watch's state
 * through file-level globals, and only one watch can run at a time. PlainView appends the
 * transcript's final lines. TerminalView keeps a copy of the cells the terminal shows, scrolls
 * when the model has scrolled, then rewrites only the cells that differ. A SIGABRT handler
 * finishes the view so an aborted run still shows its last screen.
 */
#include "tools/updsim/ConsoleView.h"

#include <signal.h>

#include <algorithm>

#include "sim/uefi/fs/Names.h"

namespace updsim {

namespace {
constexpr size_t kColumns = hostenv::ScreenModel::kColumns;
constexpr size_t kRows = hostenv::ScreenModel::kRows;
constexpr UINT8 kBlankAttribute = hostenv::ScreenModel::kDefaultAttribute;

// UEFI colour numbers (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6)
// as ANSI ones (red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6).
const int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

void PlainView::Emit(const hostenv::ScreenModel& Screen, bool All) {
  const std::string text = Screen.PlainTranscript();
  size_t end = text.size();
  if (!All) {
    // The last line may be the cursor's row, still being written.
    const size_t lastBreak = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
    end = lastBreak == std::string::npos ? 0 : lastBreak + 1;
  }
  // Written_ only grows, so nothing is written twice, even when the transcript gets shorter.
  if (end > Written_) {
    Out_.write(text.data() + Written_, std::streamsize(end - Written_));
    Out_.flush();
    Written_ = end;
  }
}

void PlainView::Update(const hostenv::ScreenModel& Screen) { Emit(Screen, false); }

void PlainView::Finish(const hostenv::ScreenModel& Screen) { Emit(Screen, true); }

// Shown_ starts all blank to match the cleared terminal, and setting the attribute first makes
// ShownAttribute_ match what the terminal uses.
TerminalView::TerminalView(std::ostream& Out) : Out_(Out), Shown_(kColumns * kRows, Cell{u' ', kBlankAttribute}) {
  SetAttribute(kBlankAttribute);
  // Rows 1-25 scroll as the model's rows do, whatever the terminal's height.
  Out_ << "\x1b[2J\x1b[H\x1b[1;25r";
}

void TerminalView::SetAttribute(UINT8 Attribute) {
  if (ShownAttribute_ == Attribute) {
    return;
  }
  // Bits 0-3 are the foreground and bits 4-6 the background. Attribute 0x1F gives foreground 15,
  // so 90 + 7 = 97, and background 1, so 40 + 4 = 44.
  const int fore = Attribute & 0x0F;
  const int back = (Attribute >> 4) & 0x07;
  Out_ << "\x1b[0;" << (fore >= 8 ? 90 + kAnsiColour[fore - 8] : 30 + kAnsiColour[fore]) << ';'
       << 40 + kAnsiColour[back] << 'm';
  ShownAttribute_ = Attribute;
}

TerminalView::Cell TerminalView::ModelCell(const hostenv::ScreenModel& Screen, size_t Column, size_t Row) const {
  CHAR16 character = Screen.CharacterAt(Column, Row);
  // Control characters show as spaces, so Shown_ holds what the terminal really displays.
  return Cell{character < u' ' ? u' ' : character, Screen.AttributeAt(Column, Row)};
}

namespace {
// Each packed cell is mixed in by XOR and then multiply, so rows that are equal hash equally.
UINT64 RowHash(const std::vector<UINT32>& Cells) {
  UINT64 hash = 1469598103934665603ull;
  for (UINT32 cell : Cells) {
    hash = (hash ^ cell) * 1099511628211ull;
  }
  return hash;
}
}  // namespace

// How many rows the model scrolled since the last update: the shift of the
// shown rows that leaves the fewest rows to draw (0 when none is better).
size_t TerminalView::ScrolledRows(const hostenv::ScreenModel& Screen) const {
  UINT64 model[kRows];
  UINT64 shown[kRows];
  std::vector<UINT32> cells(kColumns);
  for (size_t row = 0; row < kRows; row++) {
    for (size_t column = 0; column < kColumns; column++) {
      const Cell cell = ModelCell(Screen, column, row);
      // A cell packs as attribute << 16 | character, the same packing for model and shown rows.
      cells[column] = (UINT32(cell.Attribute) << 16) | cell.Character;
    }
    model[row] = RowHash(cells);
    for (size_t column = 0; column < kColumns; column++) {
      const Cell& cell = Shown_[row * kColumns + column];
      cells[column] = (UINT32(cell.Attribute) << 16) | cell.Character;
    }
    shown[row] = RowHash(cells);
  }
  std::fill(cells.begin(), cells.end(), (UINT32(kBlankAttribute) << 16) | u' ');
  const UINT64 blank = RowHash(cells);
  size_t best = 0;
  size_t bestCost = kRows + 1;
  // For each shift, model row r is compared with shown row r + shift, and rows past the bottom
  // with a blank row. The strict < keeps the smaller shift on ties, so 0 wins unless scrolling
  // saves rows. If the model moved up one line and gained a new bottom line, shift 1 costs 1,
  // while shift 0 may cost up to 25. Redraw still compares real cells afterwards, so a poor choice
  // only costs extra drawing.
  for (size_t shift = 0; shift < kRows; shift++) {
    size_t cost = 0;
    for (size_t row = 0; row < kRows; row++) {
      const UINT64 there = row + shift < kRows ? shown[row + shift] : blank;
      cost += model[row] != there ? 1 : 0;
    }
    if (cost < bestCost) {
      best = shift;
      bestCost = cost;
    }
  }
  return best;
}

void TerminalView::Scroll(size_t Rows) {
  SetAttribute(kBlankAttribute);
  // Each newline on row 25 scrolls the 1-25 region up one row. The blank attribute is set first so
  // the rows brought in match the blank cells appended to Shown_.
  Out_ << "\x1b[25;1H";
  for (size_t i = 0; i < Rows; i++) {
    Out_ << '\n';
  }
  Shown_.erase(Shown_.begin(), Shown_.begin() + std::ptrdiff_t(Rows * kColumns));
  Shown_.resize(kColumns * kRows, Cell{u' ', kBlankAttribute});
}

void TerminalView::Redraw(const hostenv::ScreenModel& Screen) {
  for (size_t row = 0; row < kRows; row++) {
    // Starting at kColumns forces a cursor move before the first changed cell of each row.
    // Consecutive changed cells then need no move.
    size_t next = kColumns;  // the column the terminal's cursor is at on this row
    for (size_t column = 0; column < kColumns; column++) {
      const Cell cell = ModelCell(Screen, column, row);
      Cell& shown = Shown_[row * kColumns + column];
      if (cell == shown) {
        continue;
      }
      if (next != column) {
        Out_ << "\x1b[" << row + 1 << ';' << column + 1 << 'H';
      }
      SetAttribute(cell.Attribute);
      Out_ << hostfs::Utf8(std::u16string(1, cell.Character));
      shown = cell;
      next = column + 1;
    }
  }
}

void TerminalView::Update(const hostenv::ScreenModel& Screen) {
  const size_t scrolled = ScrolledRows(Screen);
  if (scrolled != 0) {
    Scroll(scrolled);
  }
  Redraw(Screen);
  // After drawing, the terminal's cursor is put where the model's is.
  Out_ << "\x1b[" << Screen.CursorRow() + 1 << ';' << Screen.CursorColumn() + 1 << 'H';
  if (Screen.CursorVisible() != CursorVisible_) {
    CursorVisible_ = Screen.CursorVisible();
    Out_ << (CursorVisible_ ? "\x1b[?25h" : "\x1b[?25l");
  }
  Out_.flush();
}

void TerminalView::Finish(const hostenv::ScreenModel& Screen) {
  Update(Screen);
  // The shell's prompt goes on the row below the last one written.
  size_t below = 0;
  for (size_t row = 0; row < kRows; row++) {
    // below ends one past the last row that has text.
    below = Screen.RowText(row).empty() ? below : row + 1;
  }
  // The escapes reset the scroll region and the attributes and show the cursor again. When all 25
  // rows hold text, a newline after row 25 makes room for the prompt.
  Out_ << "\x1b[r\x1b[0m\x1b[?25h";
  if (below < kRows) {
    Out_ << "\x1b[" << below + 1 << ";1H";
  } else {
    Out_ << "\x1b[" << kRows << ";1H\r\n";
  }
  Out_.flush();
}

namespace {
// The state shared with the EFI wrappers and the abort handler, set by ConsoleWatch's constructor.
hostenv::Environment* gWatchedEnv = nullptr;
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* gSavedConOut = nullptr;
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* gSavedStdErr = nullptr;
ScreenView* gView = nullptr;

// The member as it was before the watch, for the protocol This is.
const EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL& Saved(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  return This == gWatchedEnv->SystemTable()->StdErr ? *gSavedStdErr : *gSavedConOut;
}

// The original runs first, so the model has changed before the view reads it.
EFI_STATUS Seen(EFI_STATUS Status) {
  gView->Update(gWatchedEnv->Screen());
  return Status;
}

EFI_STATUS EFIAPI WatchReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Extended) {
  return Seen(Saved(This).Reset(This, Extended));
}
EFI_STATUS EFIAPI WatchOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  return Seen(Saved(This).OutputString(This, String));
}
EFI_STATUS EFIAPI WatchSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Mode) {
  return Seen(Saved(This).SetMode(This, Mode));
}
EFI_STATUS EFIAPI WatchSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  return Seen(Saved(This).SetAttribute(This, Attribute));
}
EFI_STATUS EFIAPI WatchClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  return Seen(Saved(This).ClearScreen(This));
}
EFI_STATUS EFIAPI WatchSetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column, UINTN Row) {
  return Seen(Saved(This).SetCursorPosition(This, Column, Row));
}
EFI_STATUS EFIAPI WatchEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible) {
  return Seen(Saved(This).EnableCursor(This, Visible));
}

// The environment stops a run it cannot go on with by aborting. The user
// must still see the last line (a prompt nobody answered), and a terminal
// gets its settings back.
struct sigaction gSavedAbort;

void FinishOnAbort(int) {
  if (gView != nullptr && gWatchedEnv != nullptr) {
    gView->Finish(gWatchedEnv->Screen());
  }
}

// Members not set here keep the original protocol's values.
void Watch(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Protocol) {
  Protocol->Reset = WatchReset;
  Protocol->OutputString = WatchOutputString;
  Protocol->SetMode = WatchSetMode;
  Protocol->SetAttribute = WatchSetAttribute;
  Protocol->ClearScreen = WatchClearScreen;
  Protocol->SetCursorPosition = WatchSetCursorPosition;
  Protocol->EnableCursor = WatchEnableCursor;
}
}  // namespace

// The protocols are copied before being overwritten; the wrappers forward to these copies, which
// live in this object.
ConsoleWatch::ConsoleWatch(hostenv::Environment& Env, ScreenView& View)
    : Env_(Env),
      View_(View),
      SavedConOut_(*Env.SystemTable()->ConOut),
      SavedStdErr_(*Env.SystemTable()->StdErr) {
  gWatchedEnv = &Env;
  gSavedConOut = &SavedConOut_;
  gSavedStdErr = &SavedStdErr_;
  gView = &View;
  Watch(Env.SystemTable()->ConOut);
  Watch(Env.SystemTable()->StdErr);
  struct sigaction onAbort = {};
  onAbort.sa_handler = FinishOnAbort;
  // SA_RESETHAND restores the default action when the handler starts, so it runs once, and the
  // abort then goes on to end the process.
  onAbort.sa_flags = SA_RESETHAND;
  sigaction(SIGABRT, &onAbort, &gSavedAbort);
}

ConsoleWatch::~ConsoleWatch() {
  // The handler is removed first, so an abort from here on does not reach a view that is going
  // away.
  sigaction(SIGABRT, &gSavedAbort, nullptr);
  *Env_.SystemTable()->ConOut = SavedConOut_;
  *Env_.SystemTable()->StdErr = SavedStdErr_;
  gWatchedEnv = nullptr;
  gView = nullptr;
}

// The destructor does not finish the view, so the caller does it here once the program is done.
void ConsoleWatch::Finish() { View_.Finish(Env_.Screen()); }

}  // namespace updsim
