/*
 * Wraps the UEFI simple file system for simbios.efi: finding the device an image came from,
 * opening that volume's root, reading a whole file into pool memory, or replacing a file. A read
 * sizes the file first and refuses one over the caller's limit. It fails unless every byte
 * arrives. A write deletes any existing file, then creates it afresh, writes, flushes and closes.
 * The caller closes the root from SimEfiOpenVolume and frees the buffer from SimEfiReadFile with
 * FreePool.
 */
#include "sim/efi/VolumeFiles.h"

#include "base/MemoryAllocation.h"
#include "base/UefiGlobals.h"

namespace {
constexpr UINT64 kReadMode = EFI_FILE_MODE_READ;
constexpr UINT64 kWriteMode = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

// The file's length, leaving the position at its start.
EFI_STATUS FileLength(EFI_FILE_PROTOCOL* File, UINT64* Length) {
  // Seeking to EFI_FILE_POSITION_END and reading the position back gives the size in bytes.
  EFI_STATUS status = File->SetPosition(File, EFI_FILE_POSITION_END);
  if (!EFI_ERROR(status)) {
    status = File->GetPosition(File, Length);
  }
  // Rewinds so that the following Read starts at byte 0.
  return EFI_ERROR(status) ? status : File->SetPosition(File, 0);
}
}  // namespace

EFI_HANDLE SimEfiImageDevice(EFI_HANDLE ImageHandle) {
  EFI_LOADED_IMAGE_PROTOCOL* image = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID**)&image)) || image == NULL) {
    return NULL;
  }
  return image->DeviceHandle;
}

EFI_FILE_PROTOCOL* SimEfiOpenVolume(EFI_HANDLE Device) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* fileSystem = NULL;
  EFI_FILE_PROTOCOL* root = NULL;
  if (Device == NULL ||
      EFI_ERROR(gBS->HandleProtocol(Device, &gEfiSimpleFileSystemProtocolGuid, (VOID**)&fileSystem)) ||
      fileSystem == NULL || EFI_ERROR(fileSystem->OpenVolume(fileSystem, &root))) {
    return NULL;
  }
  return root;
}

EFI_STATUS SimEfiReadFile(EFI_FILE_PROTOCOL* Root, const CHAR16* Path, UINTN MaxLength, VOID** Data,
                          UINTN* Length) {
  EFI_FILE_PROTOCOL* file = NULL;
  EFI_STATUS status = Root->Open(Root, &file, Path, kReadMode, 0);
  if (EFI_ERROR(status)) {
    return status;
  }
  UINT64 length = 0;
  status = FileLength(file, &length);
  // Checked before allocation, so an oversized file costs no memory.
  if (!EFI_ERROR(status) && length > MaxLength) {
    status = EFI_BAD_BUFFER_SIZE;
  }
  UINT8* buffer = NULL;
  if (!EFI_ERROR(status)) {
    // An empty file still gets a buffer of its own.
    buffer = (UINT8*)AllocatePool(length == 0 ? 1 : (UINTN)length);
    status = buffer == NULL ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  }
  if (!EFI_ERROR(status)) {
    UINTN read = (UINTN)length;
    status = file->Read(file, &read, buffer);
    // A short read counts as a device error: the caller gets the whole file or nothing.
    if (!EFI_ERROR(status) && read != (UINTN)length) {
      status = EFI_DEVICE_ERROR;
    }
  }
  file->Close(file);
  if (EFI_ERROR(status)) {
    FreePool(buffer);
    return status;
  }
  *Data = buffer;
  *Length = (UINTN)length;
  return EFI_SUCCESS;
}

EFI_STATUS SimEfiWriteFile(EFI_FILE_PROTOCOL* Root, const CHAR16* Path, const VOID* Data, UINTN Length) {
  // A file that is already there may be longer than the new contents:
  // delete it so that nothing of the old one stays behind.
  EFI_FILE_PROTOCOL* file = NULL;
  // Opening without CREATE succeeds only when the file exists, and only then is it deleted.
  if (!EFI_ERROR(Root->Open(Root, &file, Path, kWriteMode, 0))) {
    // Delete also closes the handle; a failure to delete ends the write.
    if (file->Delete(file) != EFI_SUCCESS) {
      return EFI_ACCESS_DENIED;
    }
  }
  EFI_STATUS status = Root->Open(Root, &file, Path, kWriteMode | EFI_FILE_MODE_CREATE, 0);
  if (EFI_ERROR(status)) {
    return status;
  }
  UINTN written = Length;
  status = file->Write(file, &written, Data);
  if (!EFI_ERROR(status) && written != Length) {
    status = EFI_VOLUME_FULL;
  }
  if (!EFI_ERROR(status)) {
    status = file->Flush(file);
  }
  const EFI_STATUS closed = file->Close(file);
  // A write or flush error outranks a close error; otherwise the close status is returned.
  return EFI_ERROR(status) ? status : closed;
}
