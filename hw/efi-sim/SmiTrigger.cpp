// The SMI trigger of the efi-ia32-sim images: the register block goes to
// simbios.efi's protocol instead of the SMI command port. Without the
// protocol the call behaves as a port with no SMI handler behind it: the
// registers come back unchanged.
#include "base/UefiGlobals.h"
#include "hw/Hw.h"
#include "sim/efi/SimBiosProtocol.h"
#include "uefi/Uefi.h"

VOID HwTriggerSmi(HW_SMI_REGISTERS* Registers) {
  SIM_BIOS_PROTOCOL* simBios = NULL;
  if (gBS == NULL ||
      EFI_ERROR(gBS->LocateProtocol(&gSimBiosProtocolGuid, NULL, (VOID**)&simBios)) || simBios == NULL) {
    return;
  }
  simBios->Trigger(simBios, Registers);
}
