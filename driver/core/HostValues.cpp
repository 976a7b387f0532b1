#include "driver/core/HostValues.h"

#include "base/BaseMemory.h"
#include "base/BaseString.h"

HOST_VALUES gHostValues;

// "fs0:\EFI\Tools" is kept as ".\EFI\Tools\": the volume part is dropped
// because file access always works on the volume chosen at driver start.
VOID EFIAPI SetCurrentDirectory(CHAR16* Directory) {
  CHAR16 work[CURRENT_DIRECTORY_WORK_CHARS] = {};
  CHAR16 stored[CURRENT_DIRECTORY_CHARS] = {};
  // A text that does not fit the work buffer, or a result that does not
  // fit the stored one, leaves the previous value in place.
  if (Directory == NULL || StrnLenS(Directory, CURRENT_DIRECTORY_WORK_CHARS) >= CURRENT_DIRECTORY_WORK_CHARS) {
    return;
  }
  StrCpyS(work, CURRENT_DIRECTORY_WORK_CHARS, Directory);
  CHAR16* colon = NULL;
  for (CHAR16* p = work; *p != 0; p++) {
    if (*p == u':') {
      colon = p;
      break;
    }
  }
  if (colon == NULL) {
    if (EFI_ERROR(StrCpyS(stored, CURRENT_DIRECTORY_CHARS, work))) {
      return;
    }
  } else if (EFI_ERROR(StrCpyS(stored, CURRENT_DIRECTORY_CHARS, u".")) ||
             EFI_ERROR(StrCatS(stored, CURRENT_DIRECTORY_CHARS, colon + 1)) ||
             EFI_ERROR(StrCatS(stored, CURRENT_DIRECTORY_CHARS, u"\\"))) {
    return;
  }
  CopyMem(gHostValues.CurrentDirectory, stored, sizeof(stored));
}

VOID EFIAPI SetCommandLineArgument(UINTN Argc, CHAR16** Argv) {
  gHostValues.Argc = Argc;
  gHostValues.Argv = Argv;
}

VOID EFIAPI SetImageHandle(EFI_HANDLE Handle) { gHostValues.HostImageHandle = Handle; }

VOID EFIAPI SetShellExecuteCallback(SHELL_EXECUTE_CALLBACK Callback) { gHostValues.ShellExecute = Callback; }
