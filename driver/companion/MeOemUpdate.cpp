// The OEM ME update: a one-line shell script runs Intel's tool through the
// host's shell-execute callback; an "error.log" left behind means failure.
#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/companion/Me.h"
#include "driver/companion/MeOem.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/FileAccess.h"
#include "driver/core/HostValues.h"

namespace {
const UINTN kLogPieceChars = 300;

// NULL when the values may go into the script and there is a shell to run
// it; else the exit reason, after telling the user what is refused.
const CHAR16* RefuseUnsafeSettings() {
  const UPDATE_OEM_ME_SETTINGS& me = gSettings.UpdateOEMME;
  if (!IsPlainMeFileName(me.MEFileName, sizeof(me.MEFileName))) {
    Print(u"Error: [UpdateOEMME] MEFileName is not a plain file name.\r\n");
    return u"ME filename not allowed";
  }
  if (!IsPlainMeCommand(me.Command, sizeof(me.Command))) {
    Print(u"Error: [UpdateOEMME] Command contains characters the shell would interpret.\r\n");
    return u"ME command not allowed";
  }
  if (gHostValues.ShellExecute == NULL) {
    Print(u"Error: [UpdateOEMME] needs a shell to run %s; none was given.\r\n", OEM_ME_TOOL_NAME);
    return u"Shell execute callback not set";
  }
  return NULL;
}

// NULL when the package step left the tool and the ME file where the
// script expects them (or there is no package); else the exit reason.
const CHAR16* RefuseMissingPackageFiles(OEM_ME_PACKAGE_STEP Step) {
  if (Step == OemMeToolNotInPackage) {
    Print(u"Warning!\r\n Utility (%s) not found in current package.\r\n", OEM_ME_TOOL_NAME);
    return u"ME update utility not found in package";
  }
  if (Step == OemMeFileNotInPackage) {
    Print(u"Warning!\r\n ME File (%a) not found in current package.\r\n", gSettings.UpdateOEMME.MEFileName);
    return u"ME file not found in package";
  }
  return NULL;
}

// The callback may keep or change the line, so it gets a copy.
VOID RunScript() {
  CHAR16 commandLine[] = OEM_ME_SCRIPT_NAME;
  gHostValues.ShellExecute(commandLine);
}

// Shows the log the tool leaves on failure, its last byte (the tool's line
// end) cut. TRUE when there was one.
BOOLEAN ShowErrorLog() {
  VOID* buffer = NULL;
  UINT32 size = 0;
  if (!EfiReadFile(OEM_ME_ERROR_LOG_NAME, &buffer, &size)) {
    return FALSE;
  }
  CHAR8* text = (CHAR8*)buffer;
  // An empty log still has its one-byte buffer, and no last byte to cut.
  text[size != 0 ? size - 1 : 0] = 0;
  Print(u"\r\n ===== Warning (%s) ========\r\n  ", OEM_ME_TOOL_NAME);
  // Print shows 320 characters a call: the log goes in pieces.
  for (const CHAR8* rest = text; *rest != 0;) {
    CHAR8 piece[kLogPieceChars + 1] = {};
    UINTN length = AsciiStrnLenS(rest, kLogPieceChars);
    CopyMem(piece, rest, length);
    Print(u"%a", piece);
    rest += length;
  }
  Print(u"\r\n ==========\r\n");
  FreePool(buffer);
  return TRUE;
}
}  // namespace

BOOLEAN UpdateOemMe() {
  const CHAR16* name = u"UpdateOemMe";
  TraceEnter(name);
  const CHAR8* meFile = gSettings.UpdateOEMME.MEFileName;
  if (meFile[0] == 0) {
    TraceExit(name, u"ME filename is empty");
    return TRUE;
  }
  DebugMessage(4, u" Update OEM ME by Intel tool\r\n");
  const CHAR16* reason = RefuseUnsafeSettings();
  OEM_ME_PACKAGE_STEP step = OemMeNotInPackageMode;
  if (reason == NULL) {
    step = ExtractOemMeFromPackage(meFile);
    reason = RefuseMissingPackageFiles(step);
  }
  if (reason == NULL && !EfiFileExists(OEM_ME_TOOL_NAME)) {
    DebugMessage(4, u" Utility %s (not found)\r\n", OEM_ME_TOOL_NAME);
    Print(u"Warning!\r\n Utility %s not found.\r\n", OEM_ME_TOOL_NAME);
    reason = u"ME file not found in package";
  }
  if (reason != NULL) {
    TraceExit(name, reason);
    return FALSE;
  }
  CHAR8 line[OEM_ME_SCRIPT_LINE_SIZE];
  UINTN length = BuildOemMeScriptLine(meFile, gSettings.UpdateOEMME.Command, line, sizeof(line));
  DebugMessage(4, u" Update ME Script: (%a)\r\n", line);
  // A longer script left from an earlier run would keep its tail.
  EfiDeleteFile(OEM_ME_SCRIPT_NAME);
  if (length == 0 || !EfiWriteFile(OEM_ME_SCRIPT_NAME, line, length)) {
    DebugMessage(4, u" make script %s failed.\r\n", OEM_ME_SCRIPT_NAME);
    TraceExit(name, u"Save update ME script file failed");
    return FALSE;
  }
  EfiDeleteFile(OEM_ME_ERROR_LOG_NAME);
  RunScript();
  EfiDeleteFile(OEM_ME_SCRIPT_NAME);
  if (step == OemMeExtracted) {
    RemoveOemMePackageFiles(meFile);
  }
  if (ShowErrorLog()) {
    TraceExit(name, u"Log file found, error occur");
    return FALSE;
  }
  Print(u"\r\n\r\n");
  TraceExit(name, NULL);
  return TRUE;
}
