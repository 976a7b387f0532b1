// The progress bar on row 21: a white-on-grey filled part, a white-on-blue
// rest, and the percentage (with [UI] Elapse also the seconds since
// StartTimer) to its right.
#pragma once
#include "uefi/UefiBaseType.h"

#define PROGRESS_ROW 21
#define PROGRESS_WIDTH 75
#define PROGRESS_WIDTH_ELAPSED 68
#define PROGRESS_FILLED_ATTRIBUTE 0x7F
#define PROGRESS_EMPTY_ATTRIBUTE 0x1F
// No bar has this width, so the first call always draws.
#define PROGRESS_NEVER_DRAWN 0xFFFFFFFFu

struct PROGRESS_STATE {
  // Kept across progress sequences: the bar is redrawn only when its
  // filled width changes.
  UINT32 LastBarWidth = PROGRESS_NEVER_DRAWN;
};

extern PROGRESS_STATE gProgress;

VOID ResetProgress();

// Percent above 100 shows as 100.
VOID ShowProgress(UINT32 Percent);
