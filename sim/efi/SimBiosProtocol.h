// The protocol that simbios.efi installs: the simulated platform BIOS inside
// real firmware. The efi-ia32-sim images send every SMI here instead of to
// the SMI command port; simctl.efi asks it to save what it holds.
#pragma once
#include "hw/Hw.h"
#include "uefi/UefiBaseType.h"

#define SIM_BIOS_PROTOCOL_GUID \
  { 0x6D1C8E52, 0x3A4B, 0x4F0E, { 0x9B, 0x27, 0x51, 0xC3, 0x8A, 0x0D, 0xE4, 0x76 } }

// Revision 2 added Save.
#define SIM_BIOS_PROTOCOL_REVISION 2

struct SIM_BIOS_PROTOCOL;

typedef VOID(EFIAPI* SIM_BIOS_TRIGGER)(SIM_BIOS_PROTOCOL* This, HW_SMI_REGISTERS* Registers);
// Writes \SIMBIOS\ROMOUT.BIN (the ROM as it is now) and \SIMBIOS\REPORT.TXT
// (what the BIOS was asked) to the volume simbios.efi was loaded from.
typedef EFI_STATUS(EFIAPI* SIM_BIOS_SAVE)(SIM_BIOS_PROTOCOL* This);

struct SIM_BIOS_PROTOCOL {
  UINT32 Revision;
  SIM_BIOS_TRIGGER Trigger;
  SIM_BIOS_SAVE Save;
};

inline constexpr EFI_GUID gSimBiosProtocolGuid = SIM_BIOS_PROTOCOL_GUID;
