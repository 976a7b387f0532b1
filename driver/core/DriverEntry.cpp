#include "driver/core/DriverEntry.h"

#include "base/UefiGlobals.h"
#include "base/UefiLib.h"
#include "driver/core/Debug.h"
#include "driver/core/FileAccess.h"
#include "driver/core/ModuleState.h"
#include "driver/core/NamedFunctionProtocol.h"
#include "driver/core/Payloads.h"
#include "driver/core/Resources.h"
#include "driver/engine/Plan.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/RomMaps.h"
#include "driver/smi/Transport.h"

DRIVER_CORE_STATE gDriverCore;

namespace {
// Firmware drops an image whose entry point fails but keeps the interfaces
// it installed; pointers into the dropped image must not stay behind.
VOID WithdrawInterfaces(EFI_HANDLE ImageHandle) {
  gBS->UninstallProtocolInterface(ImageHandle, &gEfiComponentNameProtocolGuid, &gDriverComponentName);
  if (gDriverCore.InstalledNamedFunctions) {
    gBS->UninstallProtocolInterface(ImageHandle, &gNamedFunctionProtocolGuid, (VOID*)&gNamedFunctionProtocol);
    gDriverCore.InstalledNamedFunctions = FALSE;
  }
}
}  // namespace

extern "C" EFI_STATUS EFIAPI UpdEngineEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  UefiLibInitialize(ImageHandle, SystemTable);
  // Each load starts from nothing, as a freshly loaded image does.
  ResetModuleStates();
  gDriverCore.ImageHandle = ImageHandle;

  // A copy of the driver that is already loaded keeps serving the names.
  VOID* existing = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&gNamedFunctionProtocolGuid, NULL, &existing))) {
    EFI_STATUS status = gBS->InstallProtocolInterface(&ImageHandle, &gNamedFunctionProtocolGuid, EFI_NATIVE_INTERFACE,
                                                      (VOID*)&gNamedFunctionProtocol);
    if (EFI_ERROR(status)) {
      return status;
    }
    gDriverCore.InstalledNamedFunctions = TRUE;
  }

  EFI_LOADED_IMAGE_PROTOCOL* self = NULL;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID**)&self);
  if (EFI_ERROR(status)) {
    WithdrawInterfaces(ImageHandle);
    return status;
  }
  self->Unload = UpdEngineUnload;

  status = gBS->InstallProtocolInterface(&ImageHandle, &gEfiComponentNameProtocolGuid, EFI_NATIVE_INTERFACE,
                                         &gDriverComponentName);
  if (EFI_ERROR(status)) {
    WithdrawInterfaces(ImageHandle);
    return status;
  }

  gDriverIdentification.Block[0] = '$';

  if (!InitialModuleVariable(ImageHandle)) {
    Print(u"Driver Initial Module Variable failed\r\n");
    WithdrawInterfaces(ImageHandle);
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UpdEngineUnload(EFI_HANDLE ImageHandle) {
  FreeResource();
  // The staging buffers outlive FreeResource: a flow may still call TELUX
  // after it; the unload is their end.
  ReleaseTeluxBuffers();
  ReleaseRomMaps();
  ReleaseExternalRegions();
  ReleaseUpdatePlan();
  gBS->UninstallProtocolInterface(ImageHandle, &gEfiComponentNameProtocolGuid, &gDriverComponentName);
  gBS->UninstallProtocolInterface(ImageHandle, &gNamedFunctionProtocolGuid, (VOID*)&gNamedFunctionProtocol);
  ReleaseDebugOutput();
  // Last: the lines above may still append to the log.
  ReleaseFileAccess();
  return EFI_SUCCESS;
}
