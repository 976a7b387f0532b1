// The debug log "Zephrun-Secure.Log": levelled messages, the routine trace
// and hex dumps. Levels: 0 key events and configuration, 2 trace lines
// only, 4 every other detail. Written only while debug output is on.
#pragma once
#include "uefi/UefiBaseType.h"

#define DEBUG_LOG_FILE_NAME u"Zephrun-Secure.Log"
#define DEBUG_MESSAGE_BUFFER_SIZE 8192
#define DEBUG_LOG_PATH_CHARS 512
// The level the debug switch allows.
#define DEBUG_SWITCH_LEVEL 4

struct DEBUG_STATE {
  // Allocated at the first message after the driver starts.
  CHAR16* MessageBuffer = nullptr;
  CHAR16 LogPath[DEBUG_LOG_PATH_CHARS] = {};
  BOOLEAN Switch = FALSE;
  UINT8 SwitchLevel = 0;
  // Set while a message is being appended: messages raised by the file
  // access beneath (a volume that cannot be found) could only try the same
  // append again, so they are dropped.
  BOOLEAN Appending = FALSE;
};

extern DEBUG_STATE gDebug;

VOID ResetDebugState();
// Releases what the debug output holds, at the end of the unload path (only
// the volume's root is closed after it).
VOID ReleaseDebugOutput();

// The debug switch (-dbg): on, it allows every level up to 4.
VOID SetDebugSwitch(BOOLEAN On);
BOOLEAN IsDebugOutputOn();
// Whether a message of Level reaches the log now.
BOOLEAN IsDebugLevelWritten(UINT8 Level);

VOID DebugMessage(UINT8 Level, const CHAR16* Format, ...);
VOID TraceEnter(const CHAR16* Name);
// Reason is NULL on success, else a short text why the routine failed.
VOID TraceExit(const CHAR16* Name, const CHAR16* Reason);
// TraceExit, then Result: the last line of a routine that ends there.
BOOLEAN TraceReturn(const CHAR16* Name, const CHAR16* Reason, BOOLEAN Result);
// Hex dump at level 4, 16 bytes a line.
VOID DumpHex(const VOID* Buffer, UINTN Length);
