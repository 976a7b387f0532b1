// The shell-execute callback: the driver hands a command line (the OEM ME
// update runs its generated script this way) and the UEFI Shell runs it as
// if typed at the prompt, with updshell as its parent image.
#include "base/UefiLib.h"
#include "shellhost/ShellHost.h"
#include "uefi/Protocol/Shell.h"

VOID EFIAPI RunShellCommand(CHAR16* CommandLine) {
  // Execute with no command line would start an interactive shell.
  if (CommandLine == NULL) {
    return;
  }
  if (gShellHost.Shell == NULL) {
    Print(u"updshell: no UEFI Shell to run \"%s\"\r\n", CommandLine);
    return;
  }
  EFI_HANDLE parent = gShellHost.ImageHandle;
  EFI_STATUS commandStatus = EFI_SUCCESS;
  // The driver does not use the result: it looks at the files the command
  // leaves behind.
  gShellHost.Shell->Execute(&parent, CommandLine, NULL, &commandStatus);
}
