// Loading and running images. LoadImage checks the PE32 headers for IA-32
// within the bytes it was given, copies the file flat into pages (file
// offsets equal RVAs, so the copy is the loaded image; SizeOfImage bytes,
// zero past the file) and installs the Loaded Image and Loaded Image
// Device Path protocols. No code in the file runs: an image matches a
// registered image kind (same subsystem, marker bytes somewhere in the
// file) and StartImage calls that kind's host-compiled entry point.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/uefi/Handles.h"
#include "sim/uefi/Memory.h"
#include "uefi/Protocol/LoadedImage.h"

namespace hostenv {

struct ImageKind {
  std::string Name;
  UINT16 Subsystem;
  std::vector<UINT8> Marker;
  EFI_IMAGE_ENTRY_POINT Entry;
};

// The whole file at Path (from the root) on the volume with handle Volume,
// read through its Simple File System protocol: EFI_NOT_FOUND when there
// is no such volume or file (or Path is a directory), else the file
// protocol's failure.
EFI_STATUS ReadVolumeFile(const HandleDatabase& Handles, EFI_HANDLE Volume, const std::u16string& Path,
                          std::vector<UINT8>* Bytes);

class ImageManager {
 public:
  ImageManager(MemoryManager& Memory, HandleDatabase& Handles, EFI_SYSTEM_TABLE* SystemTable);
  ~ImageManager();
  ImageManager(const ImageManager&) = delete;
  ImageManager& operator=(const ImageManager&) = delete;

  // Kinds are tried in registration order.
  void RegisterImageKind(const std::string& Name, UINT16 Subsystem, const std::vector<UINT8>& Marker,
                         EFI_IMAGE_ENTRY_POINT Entry);

  // The boot services, with their statuses.
  EFI_STATUS Load(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle, EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                  VOID* SourceBuffer, UINTN SourceSize, EFI_HANDLE* ImageHandle);
  EFI_STATUS Start(EFI_HANDLE ImageHandle, UINTN* ExitDataSize, CHAR16** ExitData);
  EFI_STATUS Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16* ExitData);
  EFI_STATUS Unload(EFI_HANDLE ImageHandle);

  // The image standing for the firmware's UEFI Shell: the parent of
  // whatever a test starts, and its own image handle.
  EFI_HANDLE ShellImage() const { return Shell_; }
  bool IsLoaded(EFI_HANDLE ImageHandle) const { return Images_.count(ImageHandle) != 0; }
  bool IsStarted(EFI_HANDLE ImageHandle) const;
  // The kind a loaded image matched, by name.
  std::string KindOf(EFI_HANDLE ImageHandle) const;

 private:
  struct Image;
  struct Frame;

  EFI_STATUS ReadFile(EFI_HANDLE Device, const EFI_DEVICE_PATH_PROTOCOL* FilePath, std::vector<UINT8>* Bytes) const;
  const ImageKind* Match(UINT16 Subsystem, const UINT8* File, UINTN Size) const;
  void Discard(EFI_HANDLE ImageHandle);

  MemoryManager& Memory_;
  HandleDatabase& Handles_;
  EFI_SYSTEM_TABLE* SystemTable_;
  std::vector<ImageKind> Kinds_;
  std::map<EFI_HANDLE, std::unique_ptr<Image>> Images_;
  std::vector<Frame*> Running_;
  EFI_HANDLE Shell_ = nullptr;
};

}  // namespace hostenv
