// simctl.efi: the shell's handle on simbios.efi. `simctl save` has it write
// the ROM and its report to its volume.
#include "base/BaseString.h"
#include "base/UefiGlobals.h"
#include "base/UefiLib.h"
#include "sim/efi/SimBiosProtocol.h"
#include "uefi/Protocol/ShellParameters.h"
#include "uefi/Uefi.h"

namespace {
// True only when the shell passed exactly one argument and it is "save". Run without shell
// parameters, the check fails and usage is printed.
BOOLEAN IsSaveCommand(EFI_HANDLE ImageHandle) {
  EFI_SHELL_PARAMETERS_PROTOCOL* parameters = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiShellParametersProtocolGuid, (VOID**)&parameters)) ||
      parameters == NULL || parameters->Argc != 2 || parameters->Argv == NULL) {
    return FALSE;
  }
  return StrCmp(parameters->Argv[1], u"save") == 0;
}
}  // namespace

extern "C" EFI_STATUS EFIAPI SimCtlMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  UefiLibInitialize(ImageHandle, SystemTable);
  if (!IsSaveCommand(ImageHandle)) {
    Print(u"usage: simctl save\r\n");
    return EFI_INVALID_PARAMETER;
  }
  SIM_BIOS_PROTOCOL* simBios = NULL;
  // Fails when simbios.efi has not installed its protocol in this boot.
  if (EFI_ERROR(gBS->LocateProtocol(&gSimBiosProtocolGuid, NULL, (VOID**)&simBios)) || simBios == NULL) {
    Print(u"simctl: no simulated BIOS: load simbios.efi first\r\n");
    return EFI_NOT_FOUND;
  }
  // Save was added at revision 2, so an older driver's Save is not called.
  if (simBios->Revision < SIM_BIOS_PROTOCOL_REVISION) {
    Print(u"simctl: the simulated BIOS (revision %u) cannot save\r\n", simBios->Revision);
    return EFI_UNSUPPORTED;
  }
  // Save writes ROMOUT.BIN, then REPORT.TXT, to simbios.efi's own volume, which need not be
  // simctl's.
  const EFI_STATUS status = simBios->Save(simBios);
  if (EFI_ERROR(status)) {
    Print(u"simctl: save failed: %r\r\n", status);
    return status;
  }
  Print(u"simctl: saved \\SIMBIOS\\ROMOUT.BIN and \\SIMBIOS\\REPORT.TXT\r\n");
  return EFI_SUCCESS;
}
