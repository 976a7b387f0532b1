// Whole-file access on the one volume the driver works on, with names taken
// relative to the host's current directory. All results are BOOLEAN; the
// details of a failure go to the debug log only.
#pragma once
#include "uefi/Protocol/SimpleFileSystem.h"
#include "uefi/Uefi.h"

// Characters of a joined path, terminator included.
#define FILE_PATH_CHARS 512

#define FILE_OPEN_READ EFI_FILE_MODE_READ
#define FILE_OPEN_READ_WRITE (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE)
#define FILE_OPEN_CREATE (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE)

struct FILE_ACCESS_STATE {
  // Found at the first file operation and kept until the driver goes (its
  // unload closes it); a failed search is repeated at the next operation.
  EFI_FILE_PROTOCOL* Root = nullptr;
  // Set while the volume is being chosen: the choice writes debug lines,
  // and appending them to the log must not start a second choice.
  BOOLEAN Choosing = FALSE;
};

extern FILE_ACCESS_STATE gFileAccess;

VOID ResetFileAccess();
// Closes the volume's root at the driver's unload: the file system would
// otherwise keep the handle for as long as the firmware runs.
VOID ReleaseFileAccess();

// Whether the handle's device path holds a node of Type and SubType.
BOOLEAN HandleHasDevicePathNode(EFI_HANDLE Handle, UINT8 Type, UINT8 SubType);

// The root directory of the chosen volume, or NULL when there is none.
EFI_FILE_PROTOCOL* GetVolumeRoot();

// Reads the whole file. Size (optional) receives its length; Buffer
// (optional) receives a zeroed pool copy of its contents, which the caller
// releases. Files of 4 GiB or more are refused.
BOOLEAN EfiReadFile(const CHAR16* Name, VOID** Buffer, UINT32* Size);
BOOLEAN EfiFileExists(const CHAR16* Name);
// Writes Data at the start of the file, creating it if needed; a longer
// existing file keeps its bytes beyond Length. A name beginning with "\"
// is taken from the volume's root.
BOOLEAN EfiWriteFile(const CHAR16* Name, const VOID* Data, UINTN Length);
// Leaves an empty file of that name, an existing one emptied. A name
// beginning with "\" is taken from the volume's root.
BOOLEAN EfiCreateEmptyFile(const CHAR16* Name);
BOOLEAN EfiAppendFile(const CHAR16* Name, const VOID* Data, UINTN Length);
// TRUE also when there is no such file.
BOOLEAN EfiDeleteFile(const CHAR16* Name);
// A name beginning with "\" is taken from the volume's root.
BOOLEAN EfiCreateDirectory(const CHAR16* Name);
