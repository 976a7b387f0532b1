// The argument vector: what the UEFI Shell installed on our image handle,
// or our LoadOptions split as the shell would split a command line when a
// boot manager started us.
#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/DevicePathLib.h"
#include "base/UefiGlobals.h"
#include "shellhost/ShellHost.h"
#include "uefi/Protocol/ShellParameters.h"

namespace {
constexpr UINTN kOwnPathChars = 512;

BOOLEAN IsSeparator(CHAR16 C) { return C == u' ' || C == u'\t'; }

// Counts the arguments of Text[0..Length) and, when Argv is given, cuts
// them in place: quotes removed, each argument ended by a NUL. The written
// text never runs ahead of the text read, so one pass can do both.
UINTN Split(CHAR16* Text, UINTN Length, CHAR16** Argv) {
  UINTN count = 0;
  UINTN read = 0;
  UINTN write = 0;
  while (TRUE) {
    while (read < Length && IsSeparator(Text[read])) {
      read++;
    }
    if (read == Length) {
      return count;
    }
    if (Argv != NULL) {
      Argv[count] = Text + write;
    }
    BOOLEAN quoted = FALSE;
    while (read < Length && (quoted || !IsSeparator(Text[read]))) {
      if (Text[read] == u'"') {
        quoted = !quoted;
      } else if (Argv != NULL) {
        Text[write++] = Text[read];
      }
      read++;
    }
    if (Argv != NULL) {
      Text[write++] = 0;
    }
    // The NUL just written may stand where the separator was read.
    read = read < Length ? read + 1 : read;
    count++;
  }
}

VOID* Allocate(UINTN Size) {
  VOID* buffer = NULL;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, Size, &buffer))) {
    return NULL;
  }
  return buffer;
}
}  // namespace

BOOLEAN SplitCommandLine(const CHAR16* Text, UINT32 Size, SHELL_ARGUMENTS* Out) {
  *Out = SHELL_ARGUMENTS{};
  UINTN length = 0;
  const UINTN limit = Text == NULL ? 0 : Size / sizeof(CHAR16);
  while (length < limit && Text[length] != 0) {
    length++;
  }
  CHAR16* buffer = (CHAR16*)Allocate((length + 1) * sizeof(CHAR16));
  if (buffer == NULL) {
    return FALSE;
  }
  CopyMem(buffer, Text, length * sizeof(CHAR16));
  buffer[length] = 0;
  const UINTN count = Split(buffer, length, NULL);
  CHAR16** argv = (CHAR16**)Allocate((count + 1) * sizeof(CHAR16*));
  if (argv == NULL) {
    gBS->FreePool(buffer);
    return FALSE;
  }
  Split(buffer, length, argv);
  argv[count] = NULL;
  Out->Argc = count;
  Out->Argv = argv;
  Out->Buffer = buffer;
  return TRUE;
}

VOID ReleaseShellArguments(SHELL_ARGUMENTS* Arguments) {
  if (Arguments->Buffer != NULL) {
    gBS->FreePool(Arguments->Buffer);
    // Only a vector we split is ours; the shell's belongs to the shell.
    if (Arguments->Argv != NULL) {
      gBS->FreePool(Arguments->Argv);
    }
  }
  *Arguments = SHELL_ARGUMENTS{};
}

BOOLEAN GetOwnFilePath(CHAR16* Out, UINTN Chars) {
  if (Chars == 0) {
    return FALSE;
  }
  Out[0] = 0;
  const EFI_DEVICE_PATH_PROTOCOL* node = gShellHost.Self == NULL ? NULL : gShellHost.Self->FilePath;
  if (node == NULL || !IsDevicePathValid(node, 0)) {
    return FALSE;
  }
  UINTN length = 0;
  for (; !IsDevicePathEnd(node); node = NextDevicePathNode(node)) {
    if (DevicePathType(node) != MEDIA_DEVICE_PATH || DevicePathSubType(node) != MEDIA_FILEPATH_DP) {
      return FALSE;
    }
    const CHAR16* part = (const CHAR16*)((const UINT8*)node + SIZE_OF_FILEPATH_DEVICE_PATH);
    const UINTN partChars = (DevicePathNodeLength(node) - SIZE_OF_FILEPATH_DEVICE_PATH) / sizeof(CHAR16);
    UINTN used = 0;
    while (used < partChars && part[used] != 0) {
      used++;
    }
    // Nodes join with one "\" between them, as the firmware reads them.
    const BOOLEAN joint = length != 0 && used != 0 && Out[length - 1] != u'\\' && part[0] != u'\\';
    if (length + (joint ? 1 : 0) + used + 1 > Chars) {
      return FALSE;
    }
    if (joint) {
      Out[length++] = u'\\';
    }
    CopyMem(Out + length, part, used * sizeof(CHAR16));
    length += used;
    Out[length] = 0;
  }
  return length != 0;
}

BOOLEAN GetShellArguments(SHELL_ARGUMENTS* Out) {
  *Out = SHELL_ARGUMENTS{};
  EFI_SHELL_PARAMETERS_PROTOCOL* parameters = NULL;
  if (!EFI_ERROR(gBS->HandleProtocol(gShellHost.ImageHandle, &gEfiShellParametersProtocolGuid,
                                     (VOID**)&parameters)) &&
      parameters != NULL && parameters->Argv != NULL && parameters->Argc != 0) {
    Out->Argc = parameters->Argc;
    Out->Argv = parameters->Argv;
    return TRUE;
  }
  const EFI_LOADED_IMAGE_PROTOCOL* self = gShellHost.Self;
  if (!SplitCommandLine(self == NULL ? NULL : (const CHAR16*)self->LoadOptions,
                        self == NULL ? 0 : self->LoadOptionsSize, Out)) {
    return FALSE;
  }
  if (Out->Argc != 0) {
    return TRUE;
  }
  // Started without options: the driver still needs our own path as
  // argument 0, to read package sections from our file.
  ReleaseShellArguments(Out);
  CHAR16* path = (CHAR16*)Allocate(kOwnPathChars * sizeof(CHAR16));
  CHAR16** argv = (CHAR16**)Allocate(2 * sizeof(CHAR16*));
  if (path == NULL || argv == NULL) {
    if (path != NULL) {
      gBS->FreePool(path);
    }
    if (argv != NULL) {
      gBS->FreePool(argv);
    }
    return FALSE;
  }
  if (!GetOwnFilePath(path, kOwnPathChars)) {
    StrCpyS(path, kOwnPathChars, u"updshell.efi");
  }
  argv[0] = path;
  argv[1] = NULL;
  Out->Argc = 1;
  Out->Argv = argv;
  Out->Buffer = path;
  return TRUE;
}
