// updshell's main sequence: arguments, driver, setters, ShellFlashMain,
// EndProgram, unload. A command-line tool used in scripts: it leaves the
// console mode alone and does not wait for a key at the end.
#include "base/UefiGlobals.h"
#include "base/UefiLib.h"
#include "launcher/DriverLoad.h"
#include "shellhost/ShellHost.h"
#include "uefi/Protocol/Shell.h"

SHELL_HOST_STATE gShellHost;

namespace {
template <typename Function>
Function Lookup(NAMED_FUNCTION_PROTOCOL* Functions, const CHAR16* Name) {
  return (Function)Functions->GetFunction(Name);
}

// The driver's whole command-line run; a function the driver does not
// have is not called.
BOOLEAN RunShellFlow() {
  NAMED_FUNCTION_PROTOCOL* functions = LocateNamedFunctions();
  if (functions == NULL) {
    return FALSE;
  }
  NAMED_FUNCTION_SET_HANDLE setImageHandle = Lookup<NAMED_FUNCTION_SET_HANDLE>(functions, u"SetImageHandle");
  if (setImageHandle != NULL) {
    setImageHandle(gShellHost.ImageHandle);
  }
  // Without a shell there is no current directory: the driver keeps its
  // empty one, the root of the volume it works on.
  const CHAR16* directory = gShellHost.Shell == NULL ? NULL : gShellHost.Shell->GetCurDir(NULL);
  NAMED_FUNCTION_SET_DIRECTORY setDirectory =
      Lookup<NAMED_FUNCTION_SET_DIRECTORY>(functions, u"SetCurrentDirectory");
  if (directory != NULL && setDirectory != NULL) {
    // The driver copies the text; it does not write to it.
    setDirectory((CHAR16*)directory);
  }
  NAMED_FUNCTION_SET_ARGUMENTS setArguments =
      Lookup<NAMED_FUNCTION_SET_ARGUMENTS>(functions, u"SetCommandLineArgument");
  if (setArguments != NULL) {
    setArguments(gShellHost.Arguments.Argc, gShellHost.Arguments.Argv);
  }
  NAMED_FUNCTION_SET_CALLBACK setCallback = Lookup<NAMED_FUNCTION_SET_CALLBACK>(functions, u"SetShellExecuteCallback");
  if (setCallback != NULL) {
    setCallback(RunShellCommand);
  }
  BOOLEAN result = FALSE;
  NAMED_FUNCTION_BOOLEAN flow = Lookup<NAMED_FUNCTION_BOOLEAN>(functions, u"ShellFlashMain");
  if (flow != NULL) {
    result = flow();
  }
  NAMED_FUNCTION_BOOLEAN endProgram = Lookup<NAMED_FUNCTION_BOOLEAN>(functions, u"EndProgram");
  if (endProgram != NULL) {
    endProgram();
  }
  return result;
}
}  // namespace

extern "C" EFI_STATUS EFIAPI UpdShellEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  UefiLibInitialize(ImageHandle, SystemTable);
  ResetDriverLoad();
  gShellHost = SHELL_HOST_STATE{};
  gShellHost.ImageHandle = ImageHandle;
  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID**)&gShellHost.Self))) {
    gShellHost.Self = NULL;
  }
  EFI_SHELL_PROTOCOL* shell = NULL;
  if (!EFI_ERROR(gBS->LocateProtocol(&gEfiShellProtocolGuid, NULL, (VOID**)&shell))) {
    gShellHost.Shell = shell;
  }
  if (!GetShellArguments(&gShellHost.Arguments)) {
    Print(u"updshell: out of memory for the command line\r\n");
    return EFI_OUT_OF_RESOURCES;
  }

  BOOLEAN updated = FALSE;
  EFI_STATUS loadStatus = LoadShellDriver();
  if (EFI_ERROR(loadStatus)) {
    ReportDriverLoadFailure(loadStatus);
  } else {
    updated = RunShellFlow();
  }

  const EFI_STATUS unloadStatus = UnloadDriver();
  // The driver kept pointers to the arguments until it was unloaded.
  ReleaseShellArguments(&gShellHost.Arguments);
  if (EFI_ERROR(unloadStatus)) {
    Print(u"UnloadImage() Failed! %r\r\n", unloadStatus);
    return unloadStatus;
  }
  if (EFI_ERROR(loadStatus)) {
    return loadStatus;
  }
  return updated ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
