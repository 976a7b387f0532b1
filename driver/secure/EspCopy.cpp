// The capsule as a file on the EFI system partition, for a BIOS that takes
// it from there at the next boot.
#include "base/MemoryAllocation.h"
#include "base/UefiGlobals.h"
#include "driver/core/Debug.h"
#include "driver/core/FileAccess.h"
#include "driver/secure/Capsule.h"
#include "driver/secure/CapsuleCalls.h"

namespace {
const CHAR16 kEspDirectory[] = u"\\EFI\\Orvanta";
const CHAR16 kEspFile[] = u"\\EFI\\Orvanta\\pelmoxa.bin";

BOOLEAN IsEmmcVolume(EFI_HANDLE Handle) {
  return HandleHasDevicePathNode(Handle, HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP) &&
         HandleHasDevicePathNode(Handle, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
}

BOOLEAN IsSataVolume(EFI_HANDLE Handle) { return HandleHasDevicePathNode(Handle, MESSAGING_DEVICE_PATH, MSG_SATA_DP); }

BOOLEAN IsUsbVolume(EFI_HANDLE Handle) { return HandleHasDevicePathNode(Handle, MESSAGING_DEVICE_PATH, MSG_USB_DP); }

struct ESP_KIND {
  BOOLEAN (*Matches)(EFI_HANDLE Handle);
  const CHAR16* Line;
};

// In order of preference: the built-in eMMC, a SATA disk, a USB stick.
const ESP_KIND kEspKinds[] = {
    {IsEmmcVolume, u"Device Path |eMMC| (0x%x)\r\n"},
    {IsSataVolume, u"Device Path |SATA| (0x%x)\r\n"},
    {IsUsbVolume, u"Device Path |USB| (0x%x)\r\n"},
};

// The first handle of the most preferred kind; Count when there is none.
UINTN ChooseEspHandle(const EFI_HANDLE* Handles, UINTN Count) {
  for (const ESP_KIND& kind : kEspKinds) {
    for (UINTN i = 0; i < Count; i++) {
      if (kind.Matches(Handles[i])) {
        DebugMessage(4, kind.Line, (UINT32)i);
        return i;
      }
    }
  }
  return Count;
}

BOOLEAN WriteWhole(EFI_FILE_PROTOCOL* File, const UINT8* Data, UINT32 Length, UINTN* Written) {
  *Written = Length;
  return !EFI_ERROR(File->Write(File, Written, Data)) && *Written == Length && !EFI_ERROR(File->Flush(File));
}
}  // namespace

BOOLEAN FindEspVolume() {
  ReleaseEspVolume();
  UINTN count = 0;
  EFI_HANDLE* handles = NULL;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, NULL, &count, &handles))) {
    return FALSE;
  }
  UINTN chosen = ChooseEspHandle(handles, count);
  if (chosen == count) {
    DebugMessage(4, u"Device Path viaESP() |N.FUND| (0x%x)\r\n", (UINT32)count);
    FreePool(handles);
    return FALSE;
  }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* fileSystem = NULL;
  EFI_FILE_PROTOCOL* root = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(handles[chosen], &gEfiSimpleFileSystemProtocolGuid, (VOID**)&fileSystem)) ||
      EFI_ERROR(fileSystem->OpenVolume(fileSystem, &root))) {
    DebugMessage(4, u"OpenVolume() |fail|\r\n");
    FreePool(handles);
    return FALSE;
  }
  gSecurePlatform.EspRoot = root;
  FreePool(handles);
  return TRUE;
}

VOID ReleaseEspVolume() {
  if (gSecurePlatform.EspRoot != NULL) {
    gSecurePlatform.EspRoot->Close(gSecurePlatform.EspRoot);
    gSecurePlatform.EspRoot = NULL;
  }
}

BOOLEAN CopyCapsuleToEsp(const UINT8* Capsule, UINT32 Length) {
  DebugMessage(4, u"Secure update |viaESP|\r\n");
  if (Capsule == NULL || !FindEspVolume()) {
    return FALSE;
  }
  EFI_FILE_PROTOCOL* root = gSecurePlatform.EspRoot;
  EFI_FILE_PROTOCOL* file = NULL;
  if (EFI_ERROR(root->Open(root, &file, kEspDirectory, FILE_OPEN_CREATE, EFI_FILE_DIRECTORY))) {
    DebugMessage(0, u"Create Dir |fail| (%s)\r\n", kEspDirectory);
    ReleaseEspVolume();
    return FALSE;
  }
  file->Close(file);
  // An older capsule goes first, so no byte of it outlives the new one.
  if (!EFI_ERROR(root->Open(root, &file, kEspFile, FILE_OPEN_READ_WRITE, 0)) && file->Delete(file) != EFI_SUCCESS) {
    DebugMessage(0, u"Delete FD in ESP |fail| (%s)\r\n", kEspFile);
    ReleaseEspVolume();
    return FALSE;
  }
  if (EFI_ERROR(root->Open(root, &file, kEspFile, FILE_OPEN_CREATE, 0))) {
    DebugMessage(0, u"Copy To ESP |fail| (%s)\r\n", kEspFile);
    ReleaseEspVolume();
    return FALSE;
  }
  UINTN written = 0;
  BOOLEAN done = WriteWhole(file, Capsule, Length, &written);
  file->Close(file);
  ReleaseEspVolume();
  if (!done) {
    // A capsule cut short would be refused at the next boot at best.
    DebugMessage(0, u"Copy To ESP |fail| (%s)\r\n", kEspFile);
    return FALSE;
  }
  DebugMessage(0, u"via | ESP| (size=0x%x)\r\n", (UINT32)written);
  return TRUE;
}
