#include "driver/core/FileAccess.h"

#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "base/Print.h"
#include "driver/core/Debug.h"
#include "driver/core/HostValues.h"

namespace {
enum PATH_KIND { PathFromCurrentDirectory, PathRootedAllowed };

// Every operation starts here: the volume's root, and Name joined to the
// current directory (with PathRootedAllowed a name that begins with "\"
// stands alone). NULL without a volume or when the path does not fit.
EFI_FILE_PROTOCOL* RootAndPath(const CHAR16* Name, PATH_KIND Kind, CHAR16 (&Path)[FILE_PATH_CHARS]) {
  EFI_FILE_PROTOCOL* root = GetVolumeRoot();
  if (root == NULL || Name == NULL) {
    return NULL;
  }
  const CHAR16* directory = (Kind == PathRootedAllowed && Name[0] == u'\\') ? u"" : gHostValues.CurrentDirectory;
  if (StrnLenS(directory, CURRENT_DIRECTORY_CHARS) + StrnLenS(Name, FILE_PATH_CHARS) >= FILE_PATH_CHARS) {
    return NULL;
  }
  UnicodeSPrint(Path, sizeof(Path), u"%s%s", directory, Name);
  return root;
}

// Writes all of Data at the handle's position.
BOOLEAN WriteAll(EFI_FILE_PROTOCOL* File, const VOID* Data, UINTN Length) {
  UINTN written = Length;
  return !EFI_ERROR(File->Write(File, &written, Data)) && written == Length;
}

// Opens for writing, creating the file; Append moves to its end first.
BOOLEAN WriteFileAt(const CHAR16* Name, PATH_KIND Kind, const VOID* Data, UINTN Length, BOOLEAN Append) {
  CHAR16 path[FILE_PATH_CHARS];
  EFI_FILE_PROTOCOL* root = RootAndPath(Name, Kind, path);
  EFI_FILE_PROTOCOL* file = NULL;
  if (root == NULL || EFI_ERROR(root->Open(root, &file, path, FILE_OPEN_CREATE, 0))) {
    return FALSE;
  }
  BOOLEAN done =
      (!Append || !EFI_ERROR(file->SetPosition(file, EFI_FILE_POSITION_END))) && WriteAll(file, Data, Length);
  if (!Append) {
    done = !EFI_ERROR(file->Flush(file)) && done;
  }
  file->Close(file);
  return done;
}

// Reads the whole open file into a new zeroed buffer.
BOOLEAN ReadAll(EFI_FILE_PROTOCOL* File, UINT32 Size, VOID** Buffer) {
  // An empty file still gets a buffer of its own.
  UINT8* data = (UINT8*)AllocateZeroPool(Size == 0 ? 1 : Size);
  if (data == NULL) {
    return FALSE;
  }
  UINTN read = Size;
  if (EFI_ERROR(File->Read(File, &read, data)) || read != Size) {
    FreePool(data);
    return FALSE;
  }
  *Buffer = data;
  return TRUE;
}
}  // namespace

BOOLEAN EfiReadFile(const CHAR16* Name, VOID** Buffer, UINT32* Size) {
  CHAR16 path[FILE_PATH_CHARS];
  EFI_FILE_PROTOCOL* root = RootAndPath(Name, PathFromCurrentDirectory, path);
  if (root == NULL) {
    return FALSE;
  }
  DebugMessage(4, u"Open file [%s]\r\n", path);
  EFI_FILE_PROTOCOL* file = NULL;
  EFI_STATUS status = root->Open(root, &file, path, FILE_OPEN_READ, 0);
  if (EFI_ERROR(status)) {
    DebugMessage(4, u"Open file [%s] fail - %r\r\n", path, status);
    return FALSE;
  }
  UINT64 size = 0;
  BOOLEAN done = !EFI_ERROR(file->SetPosition(file, EFI_FILE_POSITION_END)) &&
                 !EFI_ERROR(file->GetPosition(file, &size)) && size <= 0xFFFFFFFFull &&
                 !EFI_ERROR(file->SetPosition(file, 0));
  if (done && Size != NULL) {
    *Size = (UINT32)size;
  }
  if (done && Buffer != NULL) {
    done = ReadAll(file, (UINT32)size, Buffer);
  }
  file->Close(file);
  return done;
}

BOOLEAN EfiFileExists(const CHAR16* Name) { return EfiReadFile(Name, NULL, NULL); }

BOOLEAN EfiWriteFile(const CHAR16* Name, const VOID* Data, UINTN Length) {
  return WriteFileAt(Name, PathRootedAllowed, Data, Length, FALSE);
}

BOOLEAN EfiCreateEmptyFile(const CHAR16* Name) {
  CHAR16 path[FILE_PATH_CHARS];
  EFI_FILE_PROTOCOL* root = RootAndPath(Name, PathRootedAllowed, path);
  EFI_FILE_PROTOCOL* file = NULL;
  if (root == NULL || EFI_ERROR(root->Open(root, &file, path, FILE_OPEN_CREATE, 0))) {
    return FALSE;
  }
  UINT64 size = 0;
  if (EFI_ERROR(file->SetPosition(file, EFI_FILE_POSITION_END)) || EFI_ERROR(file->GetPosition(file, &size))) {
    file->Close(file);
    return FALSE;
  }
  if (size == 0) {
    file->Close(file);
    return TRUE;
  }
  // Delete closes the handle; the file is then made anew.
  if (file->Delete(file) != EFI_SUCCESS || EFI_ERROR(root->Open(root, &file, path, FILE_OPEN_CREATE, 0))) {
    return FALSE;
  }
  file->Close(file);
  return TRUE;
}

BOOLEAN EfiAppendFile(const CHAR16* Name, const VOID* Data, UINTN Length) {
  return WriteFileAt(Name, PathFromCurrentDirectory, Data, Length, TRUE);
}

BOOLEAN EfiDeleteFile(const CHAR16* Name) {
  CHAR16 path[FILE_PATH_CHARS];
  EFI_FILE_PROTOCOL* root = RootAndPath(Name, PathFromCurrentDirectory, path);
  if (root == NULL) {
    return FALSE;
  }
  DebugMessage(4, u"EfiDeleteFile (%s)\r\n", path);
  EFI_FILE_PROTOCOL* file = NULL;
  if (EFI_ERROR(root->Open(root, &file, path, FILE_OPEN_READ_WRITE, 0))) {
    return TRUE;
  }
  // Delete closes the handle, also when it fails; its warning means the
  // file is still there.
  return file->Delete(file) == EFI_SUCCESS;
}

BOOLEAN EfiCreateDirectory(const CHAR16* Name) {
  CHAR16 path[FILE_PATH_CHARS];
  EFI_FILE_PROTOCOL* root = RootAndPath(Name, PathRootedAllowed, path);
  if (root == NULL) {
    return FALSE;
  }
  DebugMessage(4, u"  Str - (%s)\r\nmkDir - (%s)\r\n", Name, path);
  EFI_FILE_PROTOCOL* directory = NULL;
  if (EFI_ERROR(root->Open(root, &directory, path, FILE_OPEN_CREATE, EFI_FILE_DIRECTORY))) {
    DebugMessage(4, u"Create directory |fail| (%s)\n", Name);
    return FALSE;
  }
  directory->Close(directory);
  return TRUE;
}
