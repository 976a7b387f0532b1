/*
 * Loads a PE image by copying its bytes into pages, ties it to a registered kind by subsystem and
 * marker bytes, and runs that kind's host entry point as the image's code. Images_ owns each
 * image's record, and the handle database points at the record's loaded-image protocol and path
 * bytes, so Discard destroys the handle before erasing the record. Start pushes a Frame onto
 * Running_ and calls the entry through CallEntry's setjmp; Exit longjmps to the innermost frame.
 * The constructor creates the shell image, which is already started and cannot be unloaded.
 */
#include "sim/uefi/Images.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/DevicePathLib.h"
#include "base/UefiGlobals.h"
#include "sim/uefi/Arena.h"
#include "sim/uefi/Fatal.h"
#include "sim/uefi/fs/DevicePaths.h"
#include "sim/uefi/fs/Names.h"
#include "tools/pe/PeFile.h"
#include "uefi/IndustryStandard/PeImage.h"
#include "uefi/Protocol/SimpleFileSystem.h"

namespace hostenv {

struct ImageManager::Image {
  std::string Name;
  ImageKind Kind;
  UINT16 Subsystem = 0;
  VOID* Base = nullptr;
  bool Started = false;
  EFI_LOADED_IMAGE_PROTOCOL Loaded{};
  // FullPath and FilePath hold the bytes that the handle's device path and the protocol's FilePath
  // point into.
  std::vector<UINT8> FullPath;  // empty when loaded without a device path
  std::vector<UINT8> FilePath;
};

// Exit fills Status and the exit data before jumping back to Jump.
struct ImageManager::Frame {
  EFI_HANDLE Image;
  std::jmp_buf Jump;
  EFI_STATUS Status;
  UINTN ExitDataSize;
  CHAR16* ExitData;
};

namespace {

// The entry point runs here, so that Exit can come back to this frame; the
// function holds nothing a long jump would have to unwind.
__attribute__((noinline)) EFI_STATUS CallEntry(EFI_IMAGE_ENTRY_POINT Entry, EFI_HANDLE Image,
                                               EFI_SYSTEM_TABLE* SystemTable, std::jmp_buf& Jump,
                                               EFI_STATUS* Status) {
  // setjmp returns 0 on the way in. After Exit's longjmp it returns 1, the entry call is skipped,
  // and the result is the status Exit stored.
  if (setjmp(Jump) == 0) {
    *Status = Entry(Image, SystemTable);
  }
  return *Status;
}

void CodeAndDataTypes(UINT16 Subsystem, EFI_LOADED_IMAGE_PROTOCOL* Loaded) {
  if (Subsystem == EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION) {
    Loaded->ImageCodeType = EfiLoaderCode;
    Loaded->ImageDataType = EfiLoaderData;
  } else if (Subsystem == EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER) {
    Loaded->ImageCodeType = EfiBootServicesCode;
    Loaded->ImageDataType = EfiBootServicesData;
  } else {
    Loaded->ImageCodeType = EfiRuntimeServicesCode;
    Loaded->ImageDataType = EfiRuntimeServicesData;
  }
}

std::vector<UINT8> CopyPath(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  const UINT8* Bytes = reinterpret_cast<const UINT8*>(Path);
  return Path == nullptr ? std::vector<UINT8>() : std::vector<UINT8>(Bytes, Bytes + GetDevicePathSize(Path));
}

// The path that the file-path nodes up to the end node spell, joined with
// "\"; nothing when Path is NULL, holds another kind of node, or no name.
std::optional<std::u16string> FilePathText(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  if (Path == nullptr || GetDevicePathSize(Path) == 0) {
    return std::nullopt;
  }
  std::u16string Text;
  for (const EFI_DEVICE_PATH_PROTOCOL* Node = Path; !IsDevicePathEnd(Node); Node = NextDevicePathNode(Node)) {
    if (DevicePathType(Node) != MEDIA_DEVICE_PATH || DevicePathSubType(Node) != MEDIA_FILEPATH_DP) {
      return std::nullopt;
    }
    // Example: nodes "EFI" and "BOOT\x.efi" give "EFI\BOOT\x.efi". Each part is cut at its first
    // NUL.
    const UINTN Characters = (DevicePathNodeLength(Node) - SIZE_OF_FILEPATH_DEVICE_PATH) / sizeof(CHAR16);
    std::u16string Part(Characters, u'\0');
    std::memcpy(Part.data(), reinterpret_cast<const UINT8*>(Node) + SIZE_OF_FILEPATH_DEVICE_PATH,
                Characters * sizeof(CHAR16));
    Part.resize(std::min(Part.find(u'\0'), Part.size()));
    // A separator is added only when neither the text so far nor the next part already supplies
    // one.
    if (!Text.empty() && Text.back() != u'\\' && !Part.empty() && Part.front() != u'\\') {
      Text.push_back(u'\\');
    }
    Text += Part;
  }
  if (Text.empty()) {
    return std::nullopt;
  }
  return Text;
}

EFI_STATUS Refuse(const std::string& Name, EFI_STATUS Status, const std::string& Why) {
  std::fprintf(stderr, "hostenv: LoadImage(%s) refused: %s\n", Name.c_str(), Why.c_str());
  return Status;
}

}  // namespace

ImageManager::ImageManager(MemoryManager& Memory, HandleDatabase& Handles, EFI_SYSTEM_TABLE* SystemTable)
    : Memory_(Memory), Handles_(Handles), SystemTable_(SystemTable) {
  // Marked as started, so StartImage refuses it. Its loaded-image device path is installed with a
  // NULL interface.
  auto Shell = std::make_unique<Image>();
  Shell->Name = "Shell.efi";
  Shell->Subsystem = EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;
  Shell->Started = true;
  Shell->Loaded.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  Shell->Loaded.SystemTable = SystemTable_;
  CodeAndDataTypes(Shell->Subsystem, &Shell->Loaded);
  Handles_.Install(&Shell_, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE, &Shell->Loaded);
  Handles_.Install(&Shell_, &gEfiLoadedImageDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, nullptr);
  Images_[Shell_] = std::move(Shell);
}

ImageManager::~ImageManager() = default;

void ImageManager::RegisterImageKind(const std::string& Name, UINT16 Subsystem, const std::vector<UINT8>& Marker,
                                     EFI_IMAGE_ENTRY_POINT Entry) {
  if (Marker.empty() || Entry == nullptr) {
    Fatal("RegisterImageKind(%s) needs marker bytes and an entry point", Name.c_str());
  }
  Kinds_.push_back(ImageKind{Name, Subsystem, Marker, Entry});
}

const ImageKind* ImageManager::Match(UINT16 Subsystem, const UINT8* File, UINTN Size) const {
  for (const ImageKind& Kind : Kinds_) {
    // The first registered kind that matches wins.
    if (Kind.Subsystem == Subsystem && memmem(File, Size, Kind.Marker.data(), Kind.Marker.size()) != nullptr) {
      return &Kind;
    }
  }
  return nullptr;
}

bool ImageManager::IsStarted(EFI_HANDLE ImageHandle) const {
  auto It = Images_.find(ImageHandle);
  return It != Images_.end() && It->second->Started;
}

std::string ImageManager::KindOf(EFI_HANDLE ImageHandle) const {
  auto It = Images_.find(ImageHandle);
  return It == Images_.end() ? std::string() : It->second->Kind.Name;
}

EFI_STATUS ReadVolumeFile(const HandleDatabase& Handles, EFI_HANDLE Volume, const std::u16string& Path,
                          std::vector<UINT8>* Bytes) {
  auto* FileSystem =
      static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(Handles.Find(Volume, gEfiSimpleFileSystemProtocolGuid));
  if (FileSystem == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_FILE_PROTOCOL* Root = nullptr;
  EFI_STATUS Status = FileSystem->OpenVolume(FileSystem, &Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_PROTOCOL* File = nullptr;
  Status = Root->Open(Root, &File, Path.c_str(), EFI_FILE_MODE_READ, 0);
  Root->Close(Root);
  if (EFI_ERROR(Status)) {
    return EFI_NOT_FOUND;
  }
  UINT64 Size = 0;
  // The size is found by seeking to the end. A size over kArenaSize gives EFI_OUT_OF_RESOURCES,
  // and a short read gives EFI_LOAD_ERROR.
  Status = File->SetPosition(File, EFI_FILE_POSITION_END);
  if (!EFI_ERROR(Status)) {
    Status = File->GetPosition(File, &Size);
  }
  if (!EFI_ERROR(Status)) {
    Status = Size > kArenaSize ? EFI_OUT_OF_RESOURCES : File->SetPosition(File, 0);
  }
  if (!EFI_ERROR(Status)) {
    Bytes->resize(static_cast<size_t>(Size));
    UINTN Read = static_cast<UINTN>(Size);
    Status = File->Read(File, &Read, Bytes->data());
    if (!EFI_ERROR(Status) && Read != Size) {
      Status = EFI_LOAD_ERROR;
    }
  }
  File->Close(File);
  return Status == EFI_UNSUPPORTED ? EFI_NOT_FOUND : Status;  // a directory is not a file to read
}

EFI_STATUS ImageManager::ReadFile(EFI_HANDLE Device, const EFI_DEVICE_PATH_PROTOCOL* FilePath,
                                  std::vector<UINT8>* Bytes) const {
  const std::optional<std::u16string> Path = FilePathText(FilePath);
  if (!Path) {
    return EFI_NOT_FOUND;
  }
  return ReadVolumeFile(Handles_, Device, *Path, Bytes);
}

EFI_STATUS ImageManager::Load(BOOLEAN, EFI_HANDLE ParentImageHandle, EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                              VOID* SourceBuffer, UINTN SourceSize, EFI_HANDLE* ImageHandle) {
  // The parent must be a known image, and a device path, when given, must be valid within
  // kMaxDevicePathBytes.
  if (ImageHandle == nullptr || Images_.count(ParentImageHandle) == 0 ||
      (DevicePath != nullptr && !IsDevicePathValid(DevicePath, kMaxDevicePathBytes))) {
    return EFI_INVALID_PARAMETER;
  }
  if (SourceBuffer == nullptr && DevicePath == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_HANDLE Device = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* FilePath = DevicePath;
  // When no file-system handle owns a prefix of the path, Device stays NULL and FilePath is the
  // whole path. ReadFile then finds no file system and gives EFI_NOT_FOUND.
  if (DevicePath != nullptr &&
      Handles_.LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &FilePath, &Device) != EFI_SUCCESS) {
    Device = nullptr;
    FilePath = DevicePath;
  }
  const std::optional<std::u16string> PathText = FilePathText(FilePath);
  std::vector<UINT8> Read;
  const UINT8* File = static_cast<const UINT8*>(SourceBuffer);
  UINTN Size = SourceSize;
  // A source buffer is used whenever one is given; the path then only names the image in messages.
  if (File == nullptr) {
    const EFI_STATUS Status = ReadFile(Device, FilePath, &Read);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    File = Read.data();
    Size = Read.size();
  }
  const std::string Name = PathText ? hostfs::Utf8(*PathText) : "a buffer of " + std::to_string(Size) + " bytes";

  pe::Image Parsed;
  std::string Error;
  if (!pe::ParseImage(File, Size, &Parsed, &Error)) {
    return Refuse(Name, EFI_LOAD_ERROR, Error);
  }
  if (Parsed.Subsystem < EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION ||
      Parsed.Subsystem > EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER) {
    return Refuse(Name, EFI_UNSUPPORTED, "subsystem " + std::to_string(Parsed.Subsystem) + " is not a UEFI image");
  }
  for (const pe::Section& S : Parsed.Sections) {
    // The file is copied flat into the image pages, which is its loaded layout only when each
    // section's file offset equals its RVA.
    if (S.SizeOfRawData != 0 && S.PointerToRawData != S.VirtualAddress) {
      return Refuse(Name, EFI_UNSUPPORTED, "section '" + S.Name + "' has a file offset other than its RVA");
    }
  }
  const ImageKind* Kind = Match(Parsed.Subsystem, File, Size);
  if (Kind == nullptr) {
    return Refuse(Name, EFI_UNSUPPORTED,
                  "no registered image kind has subsystem " + std::to_string(Parsed.Subsystem) +
                      " and a marker in its bytes (RegisterImageKind)");
  }

  auto Loaded = std::make_unique<Image>();
  Loaded->Name = Name;
  Loaded->Kind = *Kind;
  Loaded->Subsystem = Parsed.Subsystem;
  Loaded->FullPath = CopyPath(DevicePath);
  Loaded->FilePath = CopyPath(FilePath);
  const UINT64 Pages = EFI_SIZE_TO_PAGES(static_cast<UINT64>(Parsed.SizeOfImage));
  CodeAndDataTypes(Parsed.Subsystem, &Loaded->Loaded);
  Loaded->Base = Memory_.AllocateOwnPages(Pages, Loaded->Loaded.ImageCodeType);
  // Example: SizeOfImage 0x2100 needs 3 pages. A 0x1800-byte file is copied whole, and the other
  // 0x1800 bytes of the pages are zeroed.
  const UINTN Copied = std::min<UINTN>(Size, Parsed.SizeOfImage);
  std::memcpy(Loaded->Base, File, Copied);
  std::memset(static_cast<UINT8*>(Loaded->Base) + Copied, 0, Pages * EFI_PAGE_SIZE - Copied);

  EFI_LOADED_IMAGE_PROTOCOL& Protocol = Loaded->Loaded;
  Protocol.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  Protocol.ParentHandle = ParentImageHandle;
  Protocol.SystemTable = SystemTable_;
  // The protocol's FilePath is the part of the path after the volume's prefix; the loaded-image
  // device path gets the full path.
  Protocol.DeviceHandle = Device;
  Protocol.FilePath = Loaded->FilePath.empty() ? nullptr
                                               : reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Loaded->FilePath.data());
  Protocol.ImageBase = Loaded->Base;
  Protocol.ImageSize = Parsed.SizeOfImage;

  EFI_HANDLE Handle = nullptr;
  Handles_.Install(&Handle, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE, &Protocol);
  Handles_.Install(&Handle, &gEfiLoadedImageDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                   Loaded->FullPath.empty() ? nullptr : Loaded->FullPath.data());
  Images_[Handle] = std::move(Loaded);
  *ImageHandle = Handle;
  return EFI_SUCCESS;
}

EFI_STATUS ImageManager::Start(EFI_HANDLE ImageHandle, UINTN* ExitDataSize, CHAR16** ExitData) {
  auto It = Images_.find(ImageHandle);
  if (It == Images_.end() || It->second->Started) {
    return EFI_INVALID_PARAMETER;
  }
  // The image is marked started before its entry runs, so a second StartImage of it, even from
  // inside, is refused.
  It->second->Started = true;
  const EFI_IMAGE_ENTRY_POINT Entry = It->second->Kind.Entry;
  const bool Application = It->second->Subsystem == EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;

  // On the host all images share one copy of the library's globals; the
  // caller's must survive the entry point of the image it starts.
  EFI_SYSTEM_TABLE* const SavedSystemTable = gST;
  EFI_BOOT_SERVICES* const SavedBootServices = gBS;
  EFI_RUNTIME_SERVICES* const SavedRuntimeServices = gRT;
  EFI_HANDLE const SavedImageHandle = gImageHandle;

  Frame F{ImageHandle, {}, EFI_SUCCESS, 0, nullptr};
  // The frame sits on Running_ while the entry runs, so that Exit can find it.
  Running_.push_back(&F);
  const EFI_STATUS Status = CallEntry(Entry, ImageHandle, SystemTable_, F.Jump, &F.Status);
  Running_.pop_back();

  gST = SavedSystemTable;
  gBS = SavedBootServices;
  gRT = SavedRuntimeServices;
  gImageHandle = SavedImageHandle;

  // Exit data goes to the caller when the caller asked for it; otherwise it is freed here.
  if (F.ExitData != nullptr) {
    if (ExitDataSize != nullptr && ExitData != nullptr) {
      *ExitDataSize = F.ExitDataSize;
      *ExitData = F.ExitData;
    } else {
      Memory_.FreePool(F.ExitData);
    }
  }
  // An application is gone when its entry point returns; so is a driver
  // whose entry point failed.
  if ((Application || EFI_ERROR(Status)) && Images_.count(ImageHandle) != 0) {
    Discard(ImageHandle);
  }
  return Status;
}

EFI_STATUS ImageManager::Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16* ExitData) {
  // Only the innermost running image leaves by the jump. Host frames between it and CallEntry are
  // skipped without running destructors.
  if (!Running_.empty() && Running_.back()->Image == ImageHandle) {
    Frame* F = Running_.back();
    F->Status = ExitStatus;
    F->ExitDataSize = ExitData == nullptr ? 0 : ExitDataSize;
    F->ExitData = ExitData;
    std::longjmp(F->Jump, 1);
  }
  auto It = Images_.find(ImageHandle);
  // Exit on a loaded image that was never started unloads it.
  if (It != Images_.end() && !It->second->Started) {
    Discard(ImageHandle);
    return EFI_SUCCESS;
  }
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS ImageManager::Unload(EFI_HANDLE ImageHandle) {
  auto It = Images_.find(ImageHandle);
  const bool Running = std::any_of(Running_.begin(), Running_.end(), [&](Frame* F) { return F->Image == ImageHandle; });
  // Unknown images, the shell and any image still on the Running_ stack cannot be unloaded.
  if (It == Images_.end() || ImageHandle == Shell_ || Running) {
    return EFI_INVALID_PARAMETER;
  }
  // A started image must supply its own Unload function; if that function fails, the image stays
  // loaded.
  if (It->second->Started) {
    const EFI_IMAGE_UNLOAD Unload = It->second->Loaded.Unload;
    if (Unload == nullptr) {
      return EFI_UNSUPPORTED;
    }
    const EFI_STATUS Status = Unload(ImageHandle);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  Discard(ImageHandle);
  return EFI_SUCCESS;
}

void ImageManager::Discard(EFI_HANDLE ImageHandle) {
  auto It = Images_.find(ImageHandle);
  // Base is NULL only for the shell image, which is never discarded.
  if (It->second->Base != nullptr) {
    Memory_.FreeOwnPages(It->second->Base);
  }
  // The handle is destroyed before the record is erased, since its interfaces point into the
  // record.
  if (Handles_.IsHandle(ImageHandle)) {
    Handles_.Destroy(ImageHandle);
  }
  Images_.erase(It);
}

}  // namespace hostenv
