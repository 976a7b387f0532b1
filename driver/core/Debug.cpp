#include "driver/core/Debug.h"

#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "base/Print.h"
#include "driver/config/Settings.h"
#include "driver/core/DebugBlockMap.h"
#include "driver/core/FileAccess.h"
#include "driver/core/PoolMemory.h"

DEBUG_STATE gDebug;

namespace {
// The first message of a run also removes the previous run's log, whether
// or not this run writes one. The file access beneath writes messages of
// its own, which find the buffer ready.
BOOLEAN PrepareLog() {
  gDebug.MessageBuffer = (CHAR16*)AllocatePool(DEBUG_MESSAGE_BUFFER_SIZE);
  if (gDebug.MessageBuffer == NULL) {
    return FALSE;
  }
  StrCpyS(gDebug.LogPath, DEBUG_LOG_PATH_CHARS, DEBUG_LOG_FILE_NAME);
  EfiDeleteFile(gDebug.LogPath);
  return TRUE;
}
}  // namespace

VOID ResetDebugState() { gDebug = DEBUG_STATE{}; }

VOID ReleaseDebugOutput() {
  ReleaseMemory(&gDebug.MessageBuffer);
  ReleaseBlockMap();
}

VOID SetDebugSwitch(BOOLEAN On) {
  gDebug.Switch = On;
  gDebug.SwitchLevel = On ? DEBUG_SWITCH_LEVEL : 0;
}

BOOLEAN IsDebugOutputOn() { return gDebug.Switch || gSettings.Log_file.Flag != 0; }

BOOLEAN IsDebugLevelWritten(UINT8 Level) {
  return IsDebugOutputOn() && (Level <= gDebug.SwitchLevel || Level <= gSettings.Log_file.Level);
}

VOID DebugMessage(UINT8 Level, const CHAR16* Format, ...) {
  if (gDebug.Appending || (gDebug.MessageBuffer == NULL && !PrepareLog())) {
    return;
  }
  // A message nobody reads is not formatted: with the log off, an update
  // would spend much of its time on text.
  if (!IsDebugLevelWritten(Level)) {
    return;
  }
  CHAR16* text = gDebug.MessageBuffer;
  VA_LIST marker;
  VA_START(marker, Format);
  UnicodeVSPrint(text, DEBUG_MESSAGE_BUFFER_SIZE, Format, marker);
  VA_END(marker);
  // The log holds 8-bit text: each character keeps its low byte. Narrowing
  // in place is safe, byte i is written only after character i/2 was read.
  CHAR8* bytes = (CHAR8*)text;
  UINTN length = 0;
  for (; text[length] != 0; length++) {
    bytes[length] = (CHAR8)text[length];
  }
  gDebug.Appending = TRUE;
  EfiAppendFile(gDebug.LogPath, bytes, length);
  gDebug.Appending = FALSE;
}

VOID TraceEnter(const CHAR16* Name) {
  DebugMessage(2, u"===> %s", Name);
  DebugMessage(2, u"\r\n");
}

BOOLEAN TraceReturn(const CHAR16* Name, const CHAR16* Reason, BOOLEAN Result) {
  TraceExit(Name, Reason);
  return Result;
}

VOID TraceExit(const CHAR16* Name, const CHAR16* Reason) {
  if (Reason != NULL) {
    DebugMessage(2, u"<=== %s (%s)\r\n", Name, Reason);
  } else {
    DebugMessage(2, u"<=== %s\r\n", Name);
  }
}
