// The native ME update: the BIOS takes the image with one 32h request and
// is then asked for its progress once a second until it reports 100 %.
#include "base/UefiLib.h"
#include "driver/companion/Me.h"
#include "driver/companion/MeNative.h"
#include "driver/core/Debug.h"
#include "driver/core/KeyWait.h"
#include "driver/core/Timer.h"

namespace {
const UINT8 kComplete = 100;
const UINT32 kProgressIntervalMs = 1000;
// A BIOS whose progress stops short of 100 % would otherwise keep the
// tool waiting for ever: ten minutes without a change end the update as
// failed.
const UINT32 kMostUnchangedAnswers = 600;

// Asks for the progress once a second until the BIOS reports completion.
BOOLEAN WaitUntilComplete() {
  UINT32 unchanged = 0;
  UINT32 last = 0x100;  // no answer yet
  while (unchanged < kMostUnchangedAnswers) {
    UINT8 percent = 0;
    if (!SMI_QueryUpdatePercentage(&percent)) {
      return FALSE;
    }
    if (percent >= kComplete) {
      Print(u"\r                           Updating Native ME complete.\r\n");
      return TRUE;
    }
    unchanged = percent == last ? unchanged + 1 : 0;
    last = percent;
    Print(u"\r                           Updating Native ME %d%%", (UINT32)percent);
    DelayMs(kProgressIntervalMs);
  }
  DebugMessage(4, u"Native ME update made no progress in %d seconds\r\n", kMostUnchangedAnswers);
  return FALSE;
}
}  // namespace

BOOLEAN SMI_WriteIntelNativeMe(const UINT8* Image, UINT32 Size, const UINT8* OemId) {
  const CHAR16* name = u"SMI_WriteIntelNativeMe";
  TraceEnter(name);
  NATIVE_ME_REQUEST request = {ME_COMMAND_START, Size, Image, OemId, NULL};
  NATIVE_ME_RESULT result = {};
  if (!FuncUpdateNativeMe(&request, &result)) {
    TraceExit(name, u"failed");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN SMI_QueryUpdatePercentage(UINT8* Percent) {
  const CHAR16* name = u"SMI_QueryUpdatePercentage";
  TraceEnter(name);
  NATIVE_ME_REQUEST request = {ME_COMMAND_PROGRESS, 0, NULL, NULL, NULL};
  NATIVE_ME_RESULT result = {};
  if (Percent == NULL || !FuncUpdateNativeMe(&request, &result)) {
    TraceExit(name, u"failed");
    return FALSE;
  }
  *Percent = result.Percent;
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN UpdateNativeMe(const UINT8* Image, UINT32 Size, const UINT8* OemId, BOOLEAN PauseOnError) {
  const CHAR16* name = u"UpdateNativeMe";
  TraceEnter(name);
  Print(u"\r\n                           Start Native ME Update\r\n\r\n");
  if (!SMI_WriteIntelNativeMe(Image, Size, OemId) || !WaitUntilComplete()) {
    Print(u"\r\n                           Updating Native ME failed.\r\n");
    if (PauseOnError) {
      Print(u"Press any key to continue...\r\n");
      PauseForKey();
    }
    TraceExit(name, u"Update filed");
    return FALSE;
  }
  Print(u"\r\n");
  TraceExit(name, NULL);
  return TRUE;
}
