/*
 * Reads single keys from the console, announcing AP hook points around each dialog wait so the
 * BIOS sees when the driver is waiting on the operator.
 */
#include "driver/core/KeyWait.h"

#include "base/UefiGlobals.h"
#include "base/UefiLib.h"
#include "driver/config/MessageStrings.h"
#include "driver/config/Settings.h"
#include "driver/core/HookPoint.h"
#include "uefi/Protocol/SimpleTextIn.h"

CHAR16 WaitKey() {
  // A console that fails the read yields no character rather than stale bytes.
  EFI_INPUT_KEY key = {};
  // Polls without a wait event; any status other than EFI_NOT_READY ends the loop.
  while (gST->ConIn->ReadKeyStroke(gST->ConIn, &key) == EFI_NOT_READY) {
  }
  return key.UnicodeChar;
}

CHAR16 PauseForKeyChar() {
  AnnounceHookPoint(AP_HOOK_BEFORE_DIALOG);
  CHAR16 key = WaitKey();
  AnnounceHookPoint(AP_HOOK_AFTER_DIALOG);
  return key;
}

VOID PauseForKey() { PauseForKeyChar(); }

VOID PauseAtCompletion() {
  // Pause 0 skips both the message and the key wait.
  if (gSettings.FlashComplete.Pause == 0) {
    return;
  }
  const CHAR16* fallback = PAUSE_WARNING_DEFAULT;
  const CHAR16* text = LookupMessageString(gSettings.FlashComplete.PauseWarning, fallback);
  Print(u"\n                           %s ", text);
  ReleaseMessageString(text, fallback);
  PauseForKey();
}
