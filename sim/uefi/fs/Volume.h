// State shared by the pieces of HostVolume: the volume and its open handles.
#pragma once
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/uefi/fs/DevicePaths.h"
#include "sim/uefi/fs/Tree.h"
#include "uefi/Protocol/SimpleFileSystem.h"

namespace hostfs {

// What the volume reports as its cluster size.
constexpr UINT32 kClusterBytes = 4096;

struct VolumeState;

struct HostFile {
  EFI_FILE_PROTOCOL Protocol{};
  VolumeState* Volume = nullptr;
  Parts Place;
  bool IsDirectory = false;
  bool Writable = false;
  bool Closed = false;
  // Removed through another handle: reads and writes fail as on firmware.
  bool Deleted = false;
  int Fd = -1;
  // Bytes into a file; entries into a directory listing.
  UINT64 Position = 0;
};

struct VolumeState {
  VolumeState(const std::filesystem::path& Directory, VolumeKind Kind, UINT8 Unit);

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL FileSystem{};
  Tree Files;
  DevicePathBuffer Path;
  VolumeKind Kind;
  bool ReadOnly = false;
  std::optional<UINT64> Capacity;
  std::u16string Label;
  // Open handles, in the order they were opened.
  std::vector<std::unique_ptr<HostFile>> Handles;
  // The latest closed handles stay allocated, so that a late call through
  // one is recognised rather than landing in freed memory.
  std::deque<std::unique_ptr<HostFile>> Closed;

  EFI_FILE_PROTOCOL* Open(Parts Place, bool IsDirectory, bool Writable, int Fd);
  void Release(HostFile& File);
  // EFI_VOLUME_FULL when the files may not grow by Growth bytes.
  EFI_STATUS RoomFor(UINT64 Growth) const;
  // Handles at or below From follow an entry renamed to To.
  void Moved(const Parts& From, const Parts& To);
  // Handles at or below Place see their entry gone.
  void Removed(const Parts& Place);
  static std::string Describe(const Parts& Place);
};

// The handle behind This; an unknown or closed one stops the test, naming
// the member called.
HostFile& Checked(EFI_FILE_PROTOCOL* This, const char* Member);
// The host file's current size.
UINT64 SizeOf(const HostFile& File);

EFI_STATUS ReadDirectory(HostFile& Directory, UINTN* BufferSize, VOID* Buffer);

EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle, const CHAR16* FileName,
                           UINT64 OpenMode, UINT64 Attributes);
EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL* This);
EFI_STATUS EFIAPI FileDelete(EFI_FILE_PROTOCOL* This);
EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
EFI_STATUS EFIAPI FileWrite(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, const VOID* Buffer);
EFI_STATUS EFIAPI FileGetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position);
EFI_STATUS EFIAPI FileSetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position);
EFI_STATUS EFIAPI FileGetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType, UINTN* BufferSize,
                              VOID* Buffer);
EFI_STATUS EFIAPI FileSetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType, UINTN BufferSize,
                              const VOID* Buffer);
EFI_STATUS EFIAPI FileFlush(EFI_FILE_PROTOCOL* This);
EFI_STATUS EFIAPI FileOpenEx(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle, const CHAR16* FileName,
                             UINT64 OpenMode, UINT64 Attributes, EFI_FILE_IO_TOKEN* Token);
EFI_STATUS EFIAPI FileReadEx(EFI_FILE_PROTOCOL* This, EFI_FILE_IO_TOKEN* Token);
EFI_STATUS EFIAPI FileWriteEx(EFI_FILE_PROTOCOL* This, EFI_FILE_IO_TOKEN* Token);
EFI_STATUS EFIAPI FileFlushEx(EFI_FILE_PROTOCOL* This, EFI_FILE_IO_TOKEN* Token);

}  // namespace hostfs
