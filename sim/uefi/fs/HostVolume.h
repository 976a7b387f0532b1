// A volume of the host UEFI environment: EFI_SIMPLE_FILE_SYSTEM_PROTOCOL and
// EFI_FILE_PROTOCOL over a host directory, behaving as firmware's FAT driver
// (names without regard to case, no truncation on open, "." and ".." entries
// in subdirectories). Every change reaches the host directory at once, so a
// test reads the files directly. Directory listings come in host-name order.
#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/uefi/fs/DevicePaths.h"
#include "uefi/Protocol/SimpleFileSystem.h"

namespace hostfs {
struct VolumeState;
}

class HostVolume {
 public:
  // Directory must exist; a missing one stops the test. Unit is the port,
  // slot or namespace in the device path (see VolumeKind).
  HostVolume(const std::filesystem::path& Directory, VolumeKind Kind, UINT8 Unit = 1);
  // Handles still open become invalid; a later call through one stops the test.
  ~HostVolume();
  HostVolume(const HostVolume&) = delete;
  HostVolume& operator=(const HostVolume&) = delete;

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* FileSystem();
  EFI_DEVICE_PATH_PROTOCOL* DevicePath();
  VolumeKind Kind() const;
  // The canonical host directory behind the root.
  const std::filesystem::path& Directory() const;

  // Write-protected media: opening for write, creating, writing, flushing
  // and changing file information fail with EFI_WRITE_PROTECTED. Delete,
  // whose only failure is a warning, gives EFI_WARN_DELETE_FAILURE.
  void SetReadOnly(bool ReadOnly);
  // From now on the files may grow by Bytes in all (file bytes, not
  // clusters); a write or resize beyond that fails with EFI_VOLUME_FULL and
  // changes nothing.
  void SetFreeSpace(UINT64 Bytes);
  void ClearFreeSpaceLimit();
  void SetLabel(const std::u16string& Label);

  // Handles opened (OpenVolume and Open) and not yet closed or deleted.
  std::size_t OpenHandleCount() const;
  // Their volume paths ("\" for the root, "\DIR\FILE.TXT" on-disk case).
  std::vector<std::string> OpenHandlePaths() const;

 private:
  std::unique_ptr<hostfs::VolumeState> State_;
};
