// Key waits. A wait the BIOS may need to know about (a dialog) is framed by
// the AP hook points "Before Dialog" and "After Dialog".
#pragma once
#include "uefi/UefiBaseType.h"

#define PAUSE_WARNING_DEFAULT u"Press any key to continue..."

// Waits for one key and returns its character (0 for a key without one).
CHAR16 WaitKey();
VOID PauseForKey();
CHAR16 PauseForKeyChar();
// With [FlashComplete] Pause on: the PauseWarning message, then a key.
VOID PauseAtCompletion();
