// simbios.efi: the simulated platform BIOS as a boot-service driver in real
// firmware. It reads its profile and ROM from \SIMBIOS on the volume it was
// loaded from, answers the SMIs that the efi-ia32-sim images send through
// SIM_BIOS_PROTOCOL, and saves the ROM and a report there on request.
#include "base/MemoryAllocation.h"
#include "base/Print.h"
#include "base/UefiGlobals.h"
#include "base/UefiLib.h"
#include "sim/bios/ProfileBinary.h"
#include "sim/bios/SimBios.h"
#include "sim/bios/handlers/StandardHandlers.h"
#include "sim/efi/FirmwareEnvironment.h"
#include "sim/efi/Report.h"
#include "sim/efi/SimBiosProtocol.h"
#include "sim/efi/VolumeFiles.h"

namespace {
const CHAR16 kProfilePath[] = u"\\SIMBIOS\\PROFILE.BIN";
const CHAR16 kRomPath[] = u"\\SIMBIOS\\ROM.BIN";
const CHAR16 kRomOutPath[] = u"\\SIMBIOS\\ROMOUT.BIN";
const CHAR16 kReportPath[] = u"\\SIMBIOS\\REPORT.TXT";

// Protocol comes first: the protocol pointer the callers hold is the
// driver's state.
struct SIM_BIOS_DRIVER {
  SIM_BIOS_PROTOCOL Protocol;
  EFI_HANDLE Device;  // the volume of PROFILE.BIN, where Save writes
  UINT8* Rom;
  SIM_BIOS Bios;
};

VOID EFIAPI Trigger(SIM_BIOS_PROTOCOL* This, HW_SMI_REGISTERS* Registers) {
  SimBiosDispatch(&((SIM_BIOS_DRIVER*)This)->Bios, Registers);
}

EFI_STATUS EFIAPI Save(SIM_BIOS_PROTOCOL* This) {
  SIM_BIOS_DRIVER* driver = (SIM_BIOS_DRIVER*)This;
  EFI_FILE_PROTOCOL* root = SimEfiOpenVolume(driver->Device);
  if (root == NULL) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS status = SimEfiWriteFile(root, kRomOutPath, driver->Rom, driver->Bios.Profile.RomSize);
  CHAR8* report = (CHAR8*)AllocatePool(SIM_EFI_REPORT_MAX_SIZE);
  if (!EFI_ERROR(status)) {
    const UINTN length = report == NULL ? 0 : SimEfiFormatReport(&driver->Bios, report, SIM_EFI_REPORT_MAX_SIZE);
    status = length == 0 ? EFI_BUFFER_TOO_SMALL : SimEfiWriteFile(root, kReportPath, report, length);
  }
  FreePool(report);
  root->Close(root);
  return status;
}

EFI_STATUS ReadProfile(EFI_FILE_PROTOCOL* Root, SIM_BIOS_PROFILE* Profile) {
  VOID* file = NULL;
  UINTN length = 0;
  // Room for more than a profile file, so that a longer one is refused
  // by the decoder with its own reason.
  EFI_STATUS status = SimEfiReadFile(Root, kProfilePath, 2 * SIM_BIOS_PROFILE_FILE_SIZE, &file, &length);
  if (EFI_ERROR(status)) {
    Print(u"simbios: cannot read %s: %r\r\n", kProfilePath, status);
    return status;
  }
  const SIM_BIOS_PROFILE_FILE_RESULT result = SimBiosProfileDecode(file, length, Profile);
  FreePool(file);
  if (result != SIM_BIOS_PROFILE_FILE_OK) {
    Print(u"simbios: %s refused: %a\r\n", kProfilePath, SimBiosProfileFileResultText(result));
    return EFI_LOAD_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ReadRom(EFI_FILE_PROTOCOL* Root, UINT32 RomSize, UINT8** Rom) {
  UINTN length = 0;
  EFI_STATUS status = SimEfiReadFile(Root, kRomPath, RomSize, (VOID**)Rom, &length);
  if (!EFI_ERROR(status) && length != RomSize) {
    FreePool(*Rom);
    *Rom = NULL;
    status = EFI_BAD_BUFFER_SIZE;
  }
  if (EFI_ERROR(status)) {
    Print(u"simbios: cannot read %s of exactly %u bytes (the profile's ROM size): %r\r\n", kRomPath, RomSize,
          status);
  }
  return status;
}

// The legacy area is RAM on some firmware and a read-only shadow of the
// flash on others: a byte that keeps a value written to it decides.
BOOLEAN LegacyAreaIsWritable(UINT32 Address) {
  volatile UINT8* byte = (volatile UINT8*)(UINTN)Address;
  const UINT8 original = *byte;
  *byte = (UINT8)~original;
  const BOOLEAN writable = *byte == (UINT8)~original;
  *byte = original;
  return writable;
}

VOID PublishTelux(const SIM_BIOS_PROFILE* Profile) {
  if (Profile->PublishTelux == 0) {
    return;
  }
  if (!LegacyAreaIsWritable(Profile->TeluxAddress)) {
    Print(u"simbios: the legacy area at %05Xh is not writable: \"$TELUX\" not published, "
          u"the driver falls back to function EFh\r\n",
          Profile->TeluxAddress);
    return;
  }
  const UINT32 length = SIM_BIOS_LEGACY_AREA_END - SIM_BIOS_LEGACY_AREA_BASE;
  SimBiosProfilePublishTelux(Profile, (UINT8*)(UINTN)SIM_BIOS_LEGACY_AREA_BASE, SIM_BIOS_LEGACY_AREA_BASE, length);
  Print(u"simbios: \"$TELUX\" published at %05Xh\r\n", Profile->TeluxAddress);
}

EFI_STATUS Start(EFI_HANDLE Device, EFI_FILE_PROTOCOL* Root) {
  SIM_BIOS_PROFILE profile;
  EFI_STATUS status = ReadProfile(Root, &profile);
  UINT8* rom = NULL;
  if (!EFI_ERROR(status)) {
    status = ReadRom(Root, profile.RomSize, &rom);
  }
  if (EFI_ERROR(status)) {
    return status;
  }
  SIM_BIOS_DRIVER* driver = (SIM_BIOS_DRIVER*)AllocateZeroPool(sizeof(SIM_BIOS_DRIVER));
  SIM_BIOS_ENVIRONMENT environment;
  SimEfiFirmwareEnvironment(&environment);
  if (driver == NULL || !SimBiosInit(&driver->Bios, &profile, rom, profile.RomSize, &environment)) {
    Print(u"simbios: cannot start the simulated BIOS (%a)\r\n",
          driver == NULL ? "out of memory" : "profile or ROM refused");
    FreePool(driver);
    FreePool(rom);
    return driver == NULL ? EFI_OUT_OF_RESOURCES : EFI_LOAD_ERROR;
  }
  SimBiosRegisterStandardHandlers(&driver->Bios);
  PublishTelux(&profile);
  driver->Protocol.Revision = SIM_BIOS_PROTOCOL_REVISION;
  driver->Protocol.Trigger = Trigger;
  driver->Protocol.Save = Save;
  driver->Device = Device;
  driver->Rom = rom;
  EFI_HANDLE handle = NULL;
  status = gBS->InstallProtocolInterface(&handle, &gSimBiosProtocolGuid, EFI_NATIVE_INTERFACE, &driver->Protocol);
  if (EFI_ERROR(status)) {
    Print(u"simbios: cannot install its protocol: %r\r\n", status);
    SimBiosRelease(&driver->Bios);
    FreePool(driver);
    FreePool(rom);
    return status;
  }
  Print(u"simbios: profile %.*a, ROM of %u KiB at %08Xh, SMI port %Xh function %02Xh\r\n",
        SIM_BIOS_PROFILE_NAME_SIZE, profile.Name, profile.RomSize / 1024, SimBiosProfileRomBase(&profile),
        profile.SmiCommandPort, profile.SmiFunction);
  return EFI_SUCCESS;
}
}  // namespace

extern "C" EFI_STATUS EFIAPI SimBiosDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  UefiLibInitialize(ImageHandle, SystemTable);
  const EFI_HANDLE device = SimEfiImageDevice(ImageHandle);
  EFI_FILE_PROTOCOL* root = SimEfiOpenVolume(device);
  if (root == NULL) {
    Print(u"simbios: cannot open the volume it was loaded from\r\n");
    return EFI_NOT_FOUND;
  }
  const EFI_STATUS status = Start(device, root);
  root->Close(root);
  return status;
}
