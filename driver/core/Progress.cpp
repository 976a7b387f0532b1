/*
 * Draws the progress bar: ShowProgress prints the percentage to the right of the bar, and redraws
 * the bar's two coloured parts only when the filled width changes, keeping that width in
 * gProgress.
 */
#include "driver/core/Progress.h"

#include "driver/config/Settings.h"
#include "driver/core/Console.h"
#include "driver/core/Timer.h"

PROGRESS_STATE gProgress;

namespace {
// Prints Count spaces, after a carriage return when Return is set.
VOID PrintSpaces(UINT32 Count, BOOLEAN Return) {
  CHAR16 spaces[PROGRESS_WIDTH + 2];
  UINT32 at = 0;
  if (Return) {
    spaces[at++] = u'\r';
  }
  // Capped at PROGRESS_WIDTH, so the buffer with its carriage return and terminator cannot
  // overflow.
  for (UINT32 i = 0; i < Count && i < PROGRESS_WIDTH; i++) {
    spaces[at++] = u' ';
  }
  spaces[at] = 0;
  Print(u"%s", spaces);
}
}  // namespace

VOID ResetProgress() { gProgress = PROGRESS_STATE{}; }

VOID ShowProgress(UINT32 Percent) {
  if (Percent > 100) {
    Percent = 100;
  }
  BOOLEAN elapsed = gSettings.UI.Elapse != 0;
  UINT32 width = elapsed ? PROGRESS_WIDTH_ELAPSED : PROGRESS_WIDTH;
  // 50 percent on the 75-column bar fills 37 columns; with Elapse on, the 68-column bar fills 34.
  UINT32 filled = Percent * width / 100;

  ShowConsoleCursor(FALSE);
  SetConsoleCursor(width, PROGRESS_ROW);
  if (elapsed) {
    // Slot 0 holds the milliseconds since StartTimer; dividing by 1000 gives whole seconds.
    SampleTimer(0);
    Print(u"%3d%%,%2dsec", Percent, TimerSlot(0) / 1000);
  } else {
    Print(u"%3d%%", Percent);
  }

  if (filled != gProgress.LastBarWidth) {
    SetConsoleCursor(0, PROGRESS_ROW);
    SetConsoleAttribute(PROGRESS_FILLED_ATTRIBUTE);
    PrintSpaces(filled, TRUE);
    SetConsoleAttribute(PROGRESS_EMPTY_ATTRIBUTE);
    PrintSpaces(width - filled, FALSE);
    gProgress.LastBarWidth = filled;
  }
  SetConsoleAttribute(CONSOLE_NORMAL_ATTRIBUTE);
}
