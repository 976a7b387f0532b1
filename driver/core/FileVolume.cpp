// Choosing the volume. The first file operation of a run normally happens
// while the driver starts (the first debug message deletes the old log), so
// the host's image handle only counts when no volume was found then.
#include "base/DevicePathLib.h"
#include "base/MemoryAllocation.h"
#include "base/UefiGlobals.h"
#include "driver/core/Debug.h"
#include "driver/core/FileAccess.h"
#include "driver/core/HostValues.h"

FILE_ACCESS_STATE gFileAccess;

namespace {
// The volume the host was loaded from.
EFI_FILE_PROTOCOL* OpenHostVolume(EFI_HANDLE HostImage) {
  EFI_LOADED_IMAGE_PROTOCOL* image = NULL;
  EFI_STATUS status = gBS->HandleProtocol(HostImage, &gEfiLoadedImageProtocolGuid, (VOID**)&image);
  if (EFI_ERROR(status)) {
    DebugMessage(4, u"HandleProtocol (gEfiLoadedImageProtocolGuid) fail - %r\r\n", status);
    return NULL;
  }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* fileSystem = NULL;
  status = gBS->HandleProtocol(image->DeviceHandle, &gEfiSimpleFileSystemProtocolGuid, (VOID**)&fileSystem);
  if (EFI_ERROR(status)) {
    DebugMessage(4, u"Open FileSystemProtocol fail - %r\r\n", status);
    return NULL;
  }
  EFI_FILE_PROTOCOL* root = NULL;
  status = fileSystem->OpenVolume(fileSystem, &root);
  if (EFI_ERROR(status)) {
    DebugMessage(4, u"Open OpenVolume fail - %r\r\n", status);
    return NULL;
  }
  return root;
}

BOOLEAN IsUsbVolume(EFI_HANDLE Handle) { return HandleHasDevicePathNode(Handle, MESSAGING_DEVICE_PATH, MSG_USB_DP); }

// The first USB volume, else the first volume of any kind.
EFI_FILE_PROTOCOL* OpenFirstVolume() {
  UINTN count = 0;
  EFI_HANDLE* handles = NULL;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, NULL, &count, &handles))) {
    DebugMessage(4, u"LocateHandleBuffer() |fail|\r\n");
    return NULL;
  }
  EFI_HANDLE chosen = NULL;
  for (UINTN i = 0; i < count && chosen == NULL; i++) {
    if (IsUsbVolume(handles[i])) {
      chosen = handles[i];
    }
  }
  if (chosen == NULL) {
    DebugMessage(4, u"GetSubtype_1st() |fail| (%d)\r\n", (UINT32)count);
    if (count != 0) {
      chosen = handles[0];
    }
  }
  FreePool(handles);
  if (chosen == NULL) {
    return NULL;
  }

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* fileSystem = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(chosen, &gEfiSimpleFileSystemProtocolGuid, (VOID**)&fileSystem))) {
    DebugMessage(4, u"HandleProtocol() |fail|\r\n");
    return NULL;
  }
  EFI_FILE_PROTOCOL* root = NULL;
  if (EFI_ERROR(fileSystem->OpenVolume(fileSystem, &root))) {
    DebugMessage(4, u"OpenVolume() |fail|\r\n");
    return NULL;
  }
  // Kept before the line is written: appending it to the log needs the root.
  gFileAccess.Root = root;
  DebugMessage(4, u"SetFileHandle() |set| (%d)\r\n", (UINT32)count);
  return root;
}
}  // namespace

BOOLEAN HandleHasDevicePathNode(EFI_HANDLE Handle, UINT8 Type, UINT8 SubType) {
  EFI_DEVICE_PATH_PROTOCOL* path = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiDevicePathProtocolGuid, (VOID**)&path)) || path == NULL) {
    return FALSE;
  }
  return FindDevicePathNode(path, Type, SubType) != NULL;
}

VOID ResetFileAccess() { gFileAccess = FILE_ACCESS_STATE{}; }

VOID ReleaseFileAccess() {
  if (gFileAccess.Root != NULL) {
    gFileAccess.Root->Close(gFileAccess.Root);
  }
  ResetFileAccess();
}

EFI_FILE_PROTOCOL* GetVolumeRoot() {
  if (gFileAccess.Root == NULL && !gFileAccess.Choosing) {
    gFileAccess.Choosing = TRUE;
    gFileAccess.Root =
        gHostValues.HostImageHandle != NULL ? OpenHostVolume(gHostValues.HostImageHandle) : OpenFirstVolume();
    gFileAccess.Choosing = FALSE;
  }
  return gFileAccess.Root;
}
