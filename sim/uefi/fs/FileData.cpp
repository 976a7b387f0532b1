// A file's bytes: Read, Write, the position and Flush.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sim/uefi/fs/Volume.h"

namespace hostfs {
namespace {

// A FAT file holds at most 4 GiB - 1 bytes.
constexpr UINT64 kLargestFile = 0xFFFFFFFFull;

// pread/pwrite until Count bytes moved, the end of the file, or an error.
template <typename Transfer, typename Pointer>
bool Move(Transfer Call, int Fd, Pointer Bytes, UINT64 Count, UINT64 Offset, UINT64* Moved) {
  *Moved = 0;
  // Short transfers resume where they stopped. A zero return (end of file for pread) ends the loop
  // successfully with Moved below Count.
  while (*Moved < Count) {
    const ssize_t Done = Call(Fd, Bytes + *Moved, Count - *Moved, static_cast<off_t>(Offset + *Moved));
    // On an error, Moved still holds the bytes already transferred, and FileWrite adds them to the
    // position.
    if (Done < 0) return false;
    if (Done == 0) break;
    *Moved += static_cast<UINT64>(Done);
  }
  return true;
}

}  // namespace

UINT64 SizeOf(const HostFile& File) {
  struct stat Status {};
  // Directories, and files whose fstat fails, report 0 bytes.
  if (File.IsDirectory || fstat(File.Fd, &Status) != 0) return 0;
  return static_cast<UINT64>(Status.st_size);
}

EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  HostFile& File = Checked(This, "Read");
  if (BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr)) return EFI_INVALID_PARAMETER;
  // A directory handle yields one EFI_FILE_INFO record per Read.
  if (File.IsDirectory) return ReadDirectory(File, BufferSize, Buffer);
  if (File.Deleted) return EFI_DEVICE_ERROR;
  const UINT64 Size = SizeOf(File);
  // A position that SetPosition placed past the end makes Read fail instead of returning 0 bytes.
  if (File.Position > Size) return EFI_DEVICE_ERROR;
  UINT64 Done = 0;
  // The read is capped at the bytes left. For example, size 100, position 90 and *BufferSize 64
  // reads 10; at the end it reads 0 and succeeds.
  if (!Move(pread, File.Fd, static_cast<UINT8*>(Buffer), std::min<UINT64>(*BufferSize, Size - File.Position),
            File.Position, &Done)) {
    return EFI_DEVICE_ERROR;
  }
  File.Position += Done;
  *BufferSize = static_cast<UINTN>(Done);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileWrite(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, const VOID* Buffer) {
  HostFile& File = Checked(This, "Write");
  if (BufferSize == nullptr || (*BufferSize != 0 && Buffer == nullptr)) return EFI_INVALID_PARAMETER;
  if (File.IsDirectory) return EFI_UNSUPPORTED;
  if (File.Volume->ReadOnly) return EFI_WRITE_PROTECTED;
  if (!File.Writable) return EFI_ACCESS_DENIED;
  if (File.Deleted) return EFI_DEVICE_ERROR;
  const UINT64 Size = SizeOf(File);
  // Written this way, the check that the file stays within 0xFFFFFFFF bytes cannot overflow
  // Position + *BufferSize.
  if (File.Position > kLargestFile || *BufferSize > kLargestFile - File.Position) {
    *BufferSize = 0;
    return EFI_VOLUME_FULL;
  }
  const UINT64 End = File.Position + *BufferSize;
  // Only growth past the current size is charged to the volume: size 100, position 90 and 30 bytes
  // asks RoomFor(20), while an overwrite asks RoomFor(0).
  if (File.Volume->RoomFor(End > Size ? End - Size : 0) != EFI_SUCCESS) {
    *BufferSize = 0;
    return EFI_VOLUME_FULL;
  }
  UINT64 Done = 0;
  const bool Written = Move(pwrite, File.Fd, static_cast<const UINT8*>(Buffer), *BufferSize, File.Position, &Done);
  // Even on failure, the position and *BufferSize reflect the bytes that did reach the host.
  File.Position += Done;
  *BufferSize = static_cast<UINTN>(Done);
  return Written ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI FileGetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position) {
  HostFile& File = Checked(This, "GetPosition");
  if (Position == nullptr) return EFI_INVALID_PARAMETER;
  if (File.IsDirectory) return EFI_UNSUPPORTED;
  if (File.Deleted) return EFI_DEVICE_ERROR;
  *Position = File.Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileSetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position) {
  HostFile& File = Checked(This, "SetPosition");
  if (File.IsDirectory) {
    // A directory can only be rewound to its first entry.
    if (Position != 0) return EFI_UNSUPPORTED;
  } else if (File.Deleted) {
    return EFI_DEVICE_ERROR;
  }
  // EFI_FILE_POSITION_END jumps to the current size. Any other value, including one past the end,
  // is stored as given.
  File.Position = Position == EFI_FILE_POSITION_END ? SizeOf(File) : Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileFlush(EFI_FILE_PROTOCOL* This) {
  HostFile& File = Checked(This, "Flush");
  // Flush only checks that the handle could write.
  if (File.Volume->ReadOnly) return EFI_WRITE_PROTECTED;
  if (!File.Writable) return EFI_ACCESS_DENIED;
  if (File.Deleted) return EFI_DEVICE_ERROR;
  return EFI_SUCCESS;  // every write already reached the host
}

// The asynchronous forms are not offered, but the handle is still validated first.
EFI_STATUS EFIAPI FileReadEx(EFI_FILE_PROTOCOL* This, EFI_FILE_IO_TOKEN*) {
  Checked(This, "ReadEx");
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FileWriteEx(EFI_FILE_PROTOCOL* This, EFI_FILE_IO_TOKEN*) {
  Checked(This, "WriteEx");
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FileFlushEx(EFI_FILE_PROTOCOL* This, EFI_FILE_IO_TOKEN*) {
  Checked(This, "FlushEx");
  return EFI_UNSUPPORTED;
}

}  // namespace hostfs
