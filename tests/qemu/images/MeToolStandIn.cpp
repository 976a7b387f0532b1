// fwupdlcl-standin.efi: stands in for the ME vendor's update tool in the
// QEMU tests of the OEM ME update, which put it on the test volume as
// FwUpdLcl.efi. The driver runs it through a shell script with
// "-f FILE [COMMAND]"; it checks that line and that FILE is on its volume,
// and leaves what a test reads back: one line a run in METOOL.TXT (the
// arguments and FILE's size), or, when the arguments or the file are wrong,
// error.log with the reason, which is how the vendor's tool reports a
// failure to the driver. It updates nothing.
//
// The driver writes the script and the ME file to its current directory
// and looks for error.log there; the tests keep that at the volume's root,
// so the stand-in works in the root of the volume it was loaded from.
#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "base/Print.h"
#include "base/UefiGlobals.h"
#include "base/UefiLib.h"
#include "sim/efi/VolumeFiles.h"
#include "uefi/Protocol/ShellParameters.h"
#include "uefi/Uefi.h"

namespace {
const CHAR16 kResultPath[] = u"\\METOOL.TXT";
const CHAR16 kErrorLogPath[] = u"\\error.log";
const CHAR16 kFileOption[] = u"-f";

// Larger than any ME region a test hands it; a larger file is an error.
constexpr UINTN kMaxMeFileSize = 32u * 1024 * 1024;
// METOOL.TXT grows by one short line a run.
constexpr UINTN kMaxResultSize = 64u * 1024;
constexpr UINTN kMaxLine = 400;

// The arguments after the program name, joined by blanks as ASCII. FALSE
// when they do not fit.
BOOLEAN JoinArguments(const EFI_SHELL_PARAMETERS_PROTOCOL* Parameters, CHAR8* Line, UINTN LineMax) {
  CHAR8 argument[kMaxLine];
  Line[0] = '\0';
  for (UINTN index = 1; index < Parameters->Argc; index++) {
    if (UnicodeStrToAsciiStrS(Parameters->Argv[index], argument, sizeof(argument)) != EFI_SUCCESS ||
        (index > 1 && AsciiStrCatS(Line, LineMax, " ") != EFI_SUCCESS) ||
        AsciiStrCatS(Line, LineMax, argument) != EFI_SUCCESS) {
      return FALSE;
    }
  }
  return TRUE;
}

// Appends Text to the file at Path (which may not exist yet).
EFI_STATUS AppendText(EFI_FILE_PROTOCOL* Root, const CHAR16* Path, const CHAR8* Text) {
  VOID* old = NULL;
  UINTN oldLength = 0;
  EFI_STATUS status = SimEfiReadFile(Root, Path, kMaxResultSize, &old, &oldLength);
  if (status == EFI_NOT_FOUND) {
    oldLength = 0;
  } else if (EFI_ERROR(status)) {
    return status;
  }
  const UINTN textLength = AsciiStrLen(Text);
  UINT8* joined = (UINT8*)AllocatePool(oldLength + textLength);
  if (joined == NULL) {
    FreePool(old);
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(joined, old, oldLength);
  CopyMem(joined + oldLength, Text, textLength);
  status = SimEfiWriteFile(Root, Path, joined, oldLength + textLength);
  FreePool(joined);
  FreePool(old);
  return status;
}

// The vendor tool's way of failing: a reason in error.log, and on the
// console.
EFI_STATUS Fail(EFI_FILE_PROTOCOL* Root, EFI_STATUS Status, const CHAR8* Reason) {
  CHAR8 text[kMaxLine + 64];
  AsciiSPrint(text, sizeof(text), "FwUpdLcl stand-in: %a\r\n", Reason);
  AsciiPrint("%a", text);
  const EFI_STATUS written = SimEfiWriteFile(Root, kErrorLogPath, text, AsciiStrLen(text));
  if (EFI_ERROR(written)) {
    Print(u"FwUpdLcl stand-in: cannot write %s: %r\r\n", kErrorLogPath, written);
  }
  return Status;
}

EFI_STATUS Run(EFI_FILE_PROTOCOL* Root, const EFI_SHELL_PARAMETERS_PROTOCOL* Parameters) {
  CHAR8 arguments[kMaxLine];
  if (!JoinArguments(Parameters, arguments, sizeof(arguments))) {
    return Fail(Root, EFI_INVALID_PARAMETER, "command line too long");
  }
  if (Parameters->Argc < 3 || StrCmp(Parameters->Argv[1], kFileOption) != 0) {
    CHAR8 reason[kMaxLine + 64];
    AsciiSPrint(reason, sizeof(reason), "usage: FwUpdLcl.efi -f FILE [options] (given: %a)", arguments);
    return Fail(Root, EFI_INVALID_PARAMETER, reason);
  }
  const CHAR16* meFile = Parameters->Argv[2];
  VOID* image = NULL;
  UINTN size = 0;
  const EFI_STATUS read = SimEfiReadFile(Root, meFile, kMaxMeFileSize, &image, &size);
  if (EFI_ERROR(read)) {
    CHAR8 reason[kMaxLine + 64];
    AsciiSPrint(reason, sizeof(reason), "cannot read ME file %s: %r", meFile, read);
    return Fail(Root, EFI_NOT_FOUND, reason);
  }
  FreePool(image);
  CHAR8 line[kMaxLine + 64];
  AsciiSPrint(line, sizeof(line), "args: %a; size: %u\r\n", arguments, (UINT32)size);
  const EFI_STATUS written = AppendText(Root, kResultPath, line);
  if (EFI_ERROR(written)) {
    Print(u"FwUpdLcl stand-in: cannot write %s: %r\r\n", kResultPath, written);
    return written;
  }
  Print(u"FwUpdLcl stand-in: %s (%u bytes) accepted\r\n", meFile, (UINT32)size);
  return EFI_SUCCESS;
}
}  // namespace

extern "C" EFI_STATUS EFIAPI MeToolStandInMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  UefiLibInitialize(ImageHandle, SystemTable);
  EFI_SHELL_PARAMETERS_PROTOCOL* parameters = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiShellParametersProtocolGuid, (VOID**)&parameters)) ||
      parameters == NULL || parameters->Argv == NULL) {
    Print(u"FwUpdLcl stand-in: run it from the shell\r\n");
    return EFI_UNSUPPORTED;
  }
  EFI_FILE_PROTOCOL* root = SimEfiOpenVolume(SimEfiImageDevice(ImageHandle));
  if (root == NULL) {
    Print(u"FwUpdLcl stand-in: cannot open its volume\r\n");
    return EFI_NOT_FOUND;
  }
  const EFI_STATUS status = Run(root, parameters);
  root->Close(root);
  return status;
}
