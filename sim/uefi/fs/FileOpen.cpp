// Open, Close and Delete: the handle's life.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/uefi/fs/Names.h"
#include "sim/uefi/fs/Volume.h"

namespace hostfs {
namespace {

// FileOpen compares OpenMode against exactly these three values, so any other combination, such as
// write without read or create without write, is refused as EFI_INVALID_PARAMETER.
constexpr UINT64 kRead = EFI_FILE_MODE_READ;
constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
constexpr UINT64 kCreate = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;

// Target comes from Resolve for a missing last name: Target.Path is the parent directory and
// Target.NewName the name as the caller typed it. The entry is made on the host first and only
// then handed out as a writable handle.
EFI_STATUS Create(VolumeState& Volume, const Resolved& Target, UINT64 Attributes, EFI_FILE_PROTOCOL** NewHandle) {
  if (Volume.ReadOnly) return EFI_WRITE_PROTECTED;
  if (!IsValidFatName(Target.NewName)) return EFI_INVALID_PARAMETER;
  Parts Place = Target.Path;
  // Host names are stored as UTF-8, so the UCS-2 name is encoded before it joins the on-disk
  // parts.
  Place.push_back(Utf8(Target.NewName));
  const std::string HostPath = Volume.Files.HostPath(Place).string();
  if (Attributes & EFI_FILE_DIRECTORY) {
    if (mkdir(HostPath.c_str(), 0755) != 0) return EFI_DEVICE_ERROR;
    *NewHandle = Volume.Open(std::move(Place), true, true, -1);
    return EFI_SUCCESS;
  }
  // A read-only attribute becomes host mode 0444, with no write bits, which HostWriteProtected
  // later reads back to refuse write opens. The handle returned here still writes, because its
  // descriptor is opened O_RDWR.
  const mode_t Mode = (Attributes & EFI_FILE_READ_ONLY) ? 0444 : 0644;
  // O_EXCL makes the create fail with EFI_DEVICE_ERROR rather than reuse an entry that appeared on
  // the host after Resolve looked.
  const int Fd = open(HostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
  if (Fd < 0) return EFI_DEVICE_ERROR;
  *NewHandle = Volume.Open(std::move(Place), false, true, Fd);
  return EFI_SUCCESS;
}

// True only when stat succeeds and the owner-write bit is clear; a failing stat gives false, which
// leaves the following open to report the error.
bool HostWriteProtected(const std::string& HostPath) {
  struct stat Status {};
  return stat(HostPath.c_str(), &Status) == 0 && (Status.st_mode & S_IWUSR) == 0;
}

// The entry a Delete would remove, or why it stays.
EFI_STATUS Remove(HostFile& File) {
  VolumeState& Volume = *File.Volume;
  // Delete can only warn on failure, so a read-only handle, the root (empty Place), an entry
  // already deleted and write-protected media all give EFI_WARN_DELETE_FAILURE rather than an
  // error.
  if (!File.Writable || File.Place.empty() || File.Deleted || Volume.ReadOnly) return EFI_WARN_DELETE_FAILURE;
  if (File.IsDirectory && !Volume.Files.IsEmptyDirectory(File.Place)) return EFI_WARN_DELETE_FAILURE;
  const std::string HostPath = Volume.Files.HostPath(File.Place).string();
  if ((File.IsDirectory ? rmdir(HostPath.c_str()) : unlink(HostPath.c_str())) != 0) return EFI_WARN_DELETE_FAILURE;
  // Marks every open handle at or below the removed place as Deleted, this one included, since
  // StartsWith also matches an equal place.
  Volume.Removed(File.Place);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle, const CHAR16* FileName,
                           UINT64 OpenMode, UINT64 Attributes) {
  HostFile& From = Checked(This, "Open");
  VolumeState& Volume = *From.Volume;
  // A name with no NUL within kMaxPathChars characters comes back as nothing and is refused, as is
  // a null NewHandle.
  const auto Text = BoundedText(FileName, kMaxPathChars);
  if (NewHandle == nullptr || !Text) return EFI_INVALID_PARAMETER;
  if (OpenMode != kRead && OpenMode != kReadWrite && OpenMode != kCreate) return EFI_INVALID_PARAMETER;
  // Attributes are checked only in create mode; in the other modes they are ignored.
  if (OpenMode == kCreate && (Attributes & ~EFI_FILE_VALID_ATTR) != 0) return EFI_INVALID_PARAMETER;
  const bool Writable = (OpenMode & EFI_FILE_MODE_WRITE) != 0;

  Resolved Target;
  // From a file handle, an empty name reopens that same file, which gives a second handle to it,
  // possibly with another mode.
  if (!From.IsDirectory && Text->empty()) {
    Target = Resolved{From.Place, true, false, {}};
  } else if (!From.IsDirectory && (*Text)[0] != u'\\') {
    return EFI_NOT_FOUND;  // a file holds no names to be relative to
  } else {
    // Resolve starts at the root for a name beginning with a backslash, so a file handle can still
    // open absolute names.
    const EFI_STATUS Status = Volume.Files.Resolve(From.Place, *Text, &Target);
    if (EFI_ERROR(Status)) return Status;
  }
  if (!Target.Exists) {
    // Only create mode makes a missing entry; an entry that exists is opened as it is in every
    // mode, since the open below has no O_TRUNC.
    return OpenMode == kCreate ? Create(Volume, Target, Attributes, NewHandle) : EFI_NOT_FOUND;
  }
  // Write-protected media is checked only for existing entries here; Create makes the same check
  // for new ones.
  if (Writable && Volume.ReadOnly) return EFI_WRITE_PROTECTED;
  if (Target.IsDirectory) {
    *NewHandle = Volume.Open(Target.Path, true, Writable, -1);
    return EFI_SUCCESS;
  }
  const std::string HostPath = Volume.Files.HostPath(Target.Path).string();
  if (Writable && HostWriteProtected(HostPath)) return EFI_ACCESS_DENIED;
  const int Fd = open(HostPath.c_str(), (Writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (Fd < 0) return EFI_DEVICE_ERROR;
  *NewHandle = Volume.Open(Target.Path, false, Writable, Fd);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL* This) {
  HostFile& File = Checked(This, "Close");
  File.Volume->Release(File);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileDelete(EFI_FILE_PROTOCOL* This) {
  HostFile& File = Checked(This, "Delete");
  // The handle is released whether or not the removal worked, so Delete always closes it.
  const EFI_STATUS Status = Remove(File);
  File.Volume->Release(File);
  return Status;
}

EFI_STATUS EFIAPI FileOpenEx(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL**, const CHAR16*, UINT64, UINT64,
                             EFI_FILE_IO_TOKEN*) {
  // The handle is still checked, so a call through an unknown or closed handle stops the test here
  // too.
  Checked(This, "OpenEx");
  return EFI_UNSUPPORTED;
}

}  // namespace hostfs
