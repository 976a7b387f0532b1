// Information records: EFI_FILE_INFO for handles and directory entries,
// EFI_FILE_SYSTEM_INFO for the volume.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "sim/uefi/fs/Names.h"
#include "sim/uefi/fs/Volume.h"

namespace hostfs {
namespace {

using Record = std::vector<UINT8>;

// Compares GUIDs byte by byte, so every field must match.
bool SameGuid(const EFI_GUID& A, const EFI_GUID& B) { return std::memcmp(&A, &B, sizeof(A)) == 0; }

EFI_TIME EfiTime(const timespec& When) {
  struct tm Parts {};
  const time_t Seconds = When.tv_sec;
  // Broken down as UTC. Nanoseconds are dropped, so Nanosecond stays 0.
  gmtime_r(&Seconds, &Parts);
  EFI_TIME Time{};
  Time.Year = static_cast<UINT16>(Parts.tm_year + 1900);
  Time.Month = static_cast<UINT8>(Parts.tm_mon + 1);
  Time.Day = static_cast<UINT8>(Parts.tm_mday);
  Time.Hour = static_cast<UINT8>(Parts.tm_hour);
  Time.Minute = static_cast<UINT8>(Parts.tm_min);
  Time.Second = static_cast<UINT8>(Parts.tm_sec);
  Time.TimeZone = EFI_UNSPECIFIED_TIMEZONE;  // FAT keeps local time without a zone
  return Time;
}

// Fixed header, then the NUL-terminated text.
template <typename Header>
Record WithText(const Header& Head, UINTN HeaderBytes, const std::u16string& Text) {
  // The record is zero-filled, so after copying Text.size() characters the final CHAR16 is already
  // the terminator. A 3-character name adds 8 bytes after HeaderBytes.
  Record Bytes(HeaderBytes + (Text.size() + 1) * sizeof(CHAR16), 0);
  std::memcpy(Bytes.data(), &Head, HeaderBytes);
  std::memcpy(Bytes.data() + HeaderBytes, Text.data(), Text.size() * sizeof(CHAR16));
  return Bytes;
}

// FAT has no creation record on the host side: the modification time
// stands in for it.
Record FileInfoRecord(const std::filesystem::path& HostPath, bool IsDirectory, const std::u16string& Name) {
  struct stat Status {};
  // If stat fails, Status stays zeroed: the size becomes 0, the times become 1970-01-01, and the
  // file is marked read-only because no write bit is set.
  stat(HostPath.c_str(), &Status);
  EFI_FILE_INFO Info{};
  Info.Size = SIZE_OF_EFI_FILE_INFO + (Name.size() + 1) * sizeof(CHAR16);
  Info.FileSize = IsDirectory ? 0 : static_cast<UINT64>(Status.st_size);
  // Files round up to whole clusters: one byte past a cluster takes two clusters, and an empty
  // file takes none. A directory always counts as one cluster.
  Info.PhysicalSize = IsDirectory ? kClusterBytes : (Info.FileSize + kClusterBytes - 1) / kClusterBytes * kClusterBytes;
  Info.CreateTime = EfiTime(Status.st_mtim);
  Info.LastAccessTime = EfiTime(Status.st_atim);
  Info.ModificationTime = EfiTime(Status.st_mtim);
  Info.Attribute = IsDirectory ? EFI_FILE_DIRECTORY : EFI_FILE_ARCHIVE;
  // Only the owner's write bit decides EFI_FILE_READ_ONLY.
  if ((Status.st_mode & S_IWUSR) == 0) Info.Attribute |= EFI_FILE_READ_ONLY;
  return WithText(Info, SIZE_OF_EFI_FILE_INFO, Name);
}

Record FileSystemRecord(const VolumeState& Volume) {
  EFI_FILE_SYSTEM_INFO Info{};
  Info.Size = SIZE_OF_EFI_FILE_SYSTEM_INFO + (Volume.Label.size() + 1) * sizeof(CHAR16);
  Info.ReadOnly = Volume.ReadOnly ? TRUE : FALSE;
  Info.BlockSize = kClusterBytes;
  // A set Capacity simulates a volume of that size, with free space clamped at 0 when usage
  // exceeds it. Otherwise the host file system's figures are used, and they stay 0 if statvfs
  // fails.
  if (Volume.Capacity) {
    const UINT64 Used = Volume.Files.UsedBytes();
    Info.VolumeSize = *Volume.Capacity;
    Info.FreeSpace = Used < *Volume.Capacity ? *Volume.Capacity - Used : 0;
  } else {
    struct statvfs Host {};
    if (statvfs(Volume.Files.Root().c_str(), &Host) == 0) {
      Info.VolumeSize = static_cast<UINT64>(Host.f_blocks) * Host.f_frsize;
      Info.FreeSpace = static_cast<UINT64>(Host.f_bavail) * Host.f_frsize;
    }
  }
  return WithText(Info, SIZE_OF_EFI_FILE_SYSTEM_INFO, Volume.Label);
}

EFI_STATUS Deliver(const Record& Bytes, UINTN* BufferSize, VOID* Buffer) {
  // The size is checked before the buffer, so a null probe with size 0 learns the record length.
  if (*BufferSize < Bytes.size()) {
    *BufferSize = Bytes.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(Buffer, Bytes.data(), Bytes.size());
  *BufferSize = Bytes.size();
  return EFI_SUCCESS;
}

// The root's name is the empty string.
std::u16string NameOf(const Parts& Place) {
  // The name comes from the last host component. A component FatNameOf rejects gives an empty
  // name.
  return Place.empty() ? std::u16string() : FatNameOf(Place.back()).value_or(std::u16string());
}

EFI_STATUS Rename(HostFile& File, const std::u16string& Text) {
  VolumeState& Volume = *File.Volume;
  Parts Parent(File.Place.begin(), File.Place.end() - 1);
  Resolved Target;
  // Text is resolved from the file's parent directory. Resolve reports whether the target exists,
  // or else the directory and new last name to create.
  const EFI_STATUS Status = Volume.Files.Resolve(Parent, Text, &Target);
  if (EFI_ERROR(Status)) return Status;
  Parts To;
  if (Target.Exists) {
    if (Target.Path != File.Place) return EFI_ACCESS_DENIED;  // another entry has that name
    // The same entry under another case: FAT keeps the case given last.
    const std::u16string Last = Text.substr(Text.rfind(u'\\') + 1);
    // A case change to an invalid FAT name succeeds without renaming anything.
    if (!IsValidFatName(Last)) return EFI_SUCCESS;
    To = Parent;
    To.push_back(Utf8(Last));
  } else {
    if (!IsValidFatName(Target.NewName)) return EFI_INVALID_PARAMETER;
    // Rejects moving an entry under itself: Place {"a"} with target directory {"a","b"} shares the
    // prefix {"a"}.
    const bool IntoItself = Target.Path.size() >= File.Place.size() &&
                            std::equal(File.Place.begin(), File.Place.end(), Target.Path.begin());
    if (IntoItself) return EFI_ACCESS_DENIED;
    To = Target.Path;
    To.push_back(Utf8(Target.NewName));
  }
  // Renaming to the same place is a no-op and does not touch the host.
  if (To == File.Place) return EFI_SUCCESS;
  std::error_code Error;
  std::filesystem::rename(Volume.Files.HostPath(File.Place), Volume.Files.HostPath(To), Error);
  if (Error) return EFI_DEVICE_ERROR;
  // Other state learns of the move only after the host rename has succeeded.
  Volume.Moved(File.Place, To);
  return EFI_SUCCESS;
}

EFI_STATUS SetWriteProtect(const HostFile& File, bool ReadOnly) {
  const std::string HostPath = File.Volume->Files.HostPath(File.Place).string();
  struct stat Status {};
  if (stat(HostPath.c_str(), &Status) != 0) return EFI_DEVICE_ERROR;
  // Write-protecting clears all three write bits, while unprotecting adds back only the owner's:
  // 0644 becomes 0444, then 0644 again.
  const mode_t Mode = ReadOnly ? (Status.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (Status.st_mode | S_IWUSR);
  // chmod is skipped when the permission bits would not change.
  if ((Mode & 07777) == (Status.st_mode & 07777)) return EFI_SUCCESS;
  return chmod(HostPath.c_str(), Mode & 07777) == 0 ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

}  // namespace

// The row list is rebuilt on every call, and the directory's Position is an index into it. Entries
// of type Outside are skipped, so they are never listed.
EFI_STATUS ReadDirectory(HostFile& Directory, UINTN* BufferSize, VOID* Buffer) {
  if (Directory.Deleted) return EFI_DEVICE_ERROR;
  struct Row {
    std::u16string Name;
    Parts Place;
    bool IsDirectory;
  };
  std::vector<Row> Rows;
  const Tree& Files = Directory.Volume->Files;
  // The root has no "." or ".." rows. The ".." of a first-level directory is the root, with empty
  // Parts.
  if (!Directory.Place.empty()) {
    Rows.push_back({u".", Directory.Place, true});
    Rows.push_back({u"..", Parts(Directory.Place.begin(), Directory.Place.end() - 1), true});
  }
  for (const auto& Found : Files.List(Directory.Place)) {
    if (Found.Kind == Entry::Type::Outside) continue;
    Parts Place = Directory.Place;
    Place.push_back(Found.HostName);
    Rows.push_back({Found.Name, std::move(Place), Found.Kind == Entry::Type::Directory});
  }
  // Reading past the last row returns 0 bytes and success, which marks the end of the directory.
  if (Directory.Position >= Rows.size()) {
    *BufferSize = 0;
    return EFI_SUCCESS;
  }
  const Row& Next = Rows[Directory.Position];
  const EFI_STATUS Status =
      Deliver(FileInfoRecord(Files.HostPath(Next.Place), Next.IsDirectory, Next.Name), BufferSize, Buffer);
  // Position advances only on success, so a retry after EFI_BUFFER_TOO_SMALL gets the same entry.
  if (!EFI_ERROR(Status)) ++Directory.Position;
  return Status;
}

EFI_STATUS EFIAPI FileGetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType, UINTN* BufferSize,
                              VOID* Buffer) {
  HostFile& File = Checked(This, "GetInfo");
  if (InformationType == nullptr || BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  // File system info is checked before the Deleted test, so a deleted handle can still report its
  // volume.
  if (SameGuid(*InformationType, gEfiFileSystemInfoGuid)) {
    return Deliver(FileSystemRecord(*File.Volume), BufferSize, Buffer);
  }
  if (!SameGuid(*InformationType, gEfiFileInfoGuid)) return EFI_UNSUPPORTED;
  if (File.Deleted) return EFI_DEVICE_ERROR;
  return Deliver(FileInfoRecord(File.Volume->Files.HostPath(File.Place), File.IsDirectory, NameOf(File.Place)),
                 BufferSize, Buffer);
}

EFI_STATUS EFIAPI FileSetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType, UINTN BufferSize,
                              const VOID* Buffer) {
  HostFile& File = Checked(This, "SetInfo");
  if (InformationType == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (!SameGuid(*InformationType, gEfiFileInfoGuid)) return EFI_UNSUPPORTED;
  // The smallest record is the header plus a lone terminator, which is an empty name.
  const UINTN Smallest = SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16);
  if (BufferSize < Smallest) return EFI_BAD_BUFFER_SIZE;
  // The caller's buffer need not be aligned for the record's 64-bit fields.
  EFI_FILE_INFO Info{};
  std::memcpy(&Info, Buffer, SIZE_OF_EFI_FILE_INFO);
  // The size the record claims must fit inside the caller's buffer.
  if (Info.Size < Smallest || Info.Size > BufferSize) return EFI_BAD_BUFFER_SIZE;
  // The characters after the header: Info.Size of SIZE_OF_EFI_FILE_INFO+10 gives 5.
  std::u16string Text((Info.Size - SIZE_OF_EFI_FILE_INFO) / sizeof(CHAR16), u'\0');
  std::memcpy(Text.data(), static_cast<const UINT8*>(Buffer) + SIZE_OF_EFI_FILE_INFO, Text.size() * sizeof(CHAR16));
  const auto Name = BoundedText(Text.c_str(), Text.size());
  if (!Name) return EFI_INVALID_PARAMETER;

  // The record's shape is validated first, then the volume and handle state.
  if (File.Volume->ReadOnly) return EFI_WRITE_PROTECTED;
  if ((Info.Attribute & ~EFI_FILE_VALID_ATTR) != 0) return EFI_INVALID_PARAMETER;
  // The directory bit must match what the handle already is.
  if (((Info.Attribute & EFI_FILE_DIRECTORY) != 0) != File.IsDirectory) return EFI_ACCESS_DENIED;
  if (File.Place.empty()) return EFI_ACCESS_DENIED;  // the root has no entry to change
  if (File.Deleted) return EFI_DEVICE_ERROR;
  const bool Renaming = *Name != NameOf(File.Place);
  // A directory counts as resizing for any nonzero FileSize.
  const bool Resizing = File.IsDirectory ? Info.FileSize != 0 : Info.FileSize != SizeOf(File);
  if (File.IsDirectory && Resizing) return EFI_ACCESS_DENIED;
  // A read-only handle may change the attributes and nothing else.
  if ((Renaming || Resizing) && !File.Writable) return EFI_ACCESS_DENIED;
  const UINT64 Now = SizeOf(File);
  // Space is checked before renaming, so a full volume leaves the name unchanged.
  if (Resizing && Info.FileSize > Now && File.Volume->RoomFor(Info.FileSize - Now) != EFI_SUCCESS) {
    return EFI_VOLUME_FULL;
  }
  // The rename happens before truncation, so a failed rename leaves the size untouched.
  if (Renaming) {
    const EFI_STATUS Status = Rename(File, *Name);
    if (EFI_ERROR(Status)) return Status;
  }
  // The open descriptor still refers to the file after the host rename, so it can be truncated by
  // fd.
  if (Resizing && ftruncate(File.Fd, static_cast<off_t>(Info.FileSize)) != 0) return EFI_DEVICE_ERROR;
  // Attributes are applied last, and only the read-only bit reaches the host. Directories skip
  // this step.
  return File.IsDirectory ? EFI_SUCCESS : SetWriteProtect(File, (Info.Attribute & EFI_FILE_READ_ONLY) != 0);
}

}  // namespace hostfs
