// Platform facts the driver learns without asking the BIOS a TELUX
// question: the Acer mark in the DSDT and secure-boot support.
#include "base/BaseMemory.h"
#include "base/UefiGlobals.h"
#include "driver/core/Debug.h"
#include "driver/smi/Platform.h"
#include "driver/smi/Transport.h"
#include "hw/Hw.h"
#include "uefi/Guid/GlobalVariable.h"
#include "uefi/IndustryStandard/Acpi.h"

namespace {
const CHAR8 kDsdtSignature[] = "DSDT";
const CHAR8 kAcerOemId[] = "VARAZA";
const UINT32 kOemIdLength = 6;
const UINTN kSetupModeBufferSize = 256;
}  // namespace

BOOLEAN IsAcerPlatform() {
  TraceEnter(u"IsAcerPlatform");
  UINT32 facp = 0;
  EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE fadt;
  if (!GetFacpTableAddress(&facp) || facp == 0 || !HwReadPhysical(facp, &fadt, sizeof(fadt))) {
    TraceExit(u"IsAcerPlatform", u"FADT not found");
    return FALSE;
  }
  // A FADT too short to hold the DSDT address names no DSDT.
  const UINT32 dsdtFieldEnd = OFFSET_OF(EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE, Dsdt) + sizeof(fadt.Dsdt);
  EFI_ACPI_DESCRIPTION_HEADER dsdt;
  if (fadt.Header.Length < dsdtFieldEnd || !HwReadPhysical(fadt.Dsdt, &dsdt, sizeof(dsdt))) {
    DebugMessage(4, u"ACPI table DSDT not found.\r\n");
    TraceExit(u"IsAcerPlatform", u"Not acer platform");
    return FALSE;
  }
  DebugMessage(4, u"===== ACPI TABLE HEADER =====\r\n");
  DumpHex(&dsdt, sizeof(dsdt));
  if (CompareMem(&dsdt.Signature, kDsdtSignature, sizeof(dsdt.Signature)) != 0) {
    DebugMessage(4, u"ACPI table DSDT not found.\r\n");
    TraceExit(u"IsAcerPlatform", u"Not acer platform");
    return FALSE;
  }
  if (CompareMem(dsdt.OemId, kAcerOemId, kOemIdLength) != 0) {
    TraceExit(u"IsAcerPlatform", u"Not acer platform");
    return FALSE;
  }
  DebugMessage(4, u"acer signature found.\r\n");
  TraceExit(u"IsAcerPlatform", NULL);
  return TRUE;
}

// The variable's existence alone tells; its value does not matter.
BOOLEAN IsSecureBootSupport() {
  TraceEnter(u"IsSecureBootSupport");
  UINT8 value[kSetupModeBufferSize];
  UINTN size = sizeof(value);
  UINT32 attributes = 0;
  EFI_STATUS status =
      gRT->GetVariable(u"SetupMode", &gEfiGlobalVariableGuid, &attributes, &size, value);
  if (EFI_ERROR(status)) {
    TraceExit(u"IsSecureBootSupport", u"Not support");
    return FALSE;
  }
  TraceExit(u"IsSecureBootSupport", u"Support");
  return TRUE;
}
