// The FADT through RSDP and RSDT. Every table byte is read through
// HwReadPhysical into a local copy of the size wanted, so a table that
// names more than memory holds ends the walk instead of reading beyond.
#include "base/BaseMemory.h"
#include "base/UefiGlobals.h"
#include "base/UefiLib.h"
#include "driver/core/Debug.h"
#include "driver/smi/Transport.h"
#include "hw/Hw.h"
#include "uefi/IndustryStandard/Acpi.h"

namespace {
const CHAR16 kName[] = u"GetFacpTableAddress";

// The bytes of the FADT shown in the debug log: up to and with SMI_CMD.
const UINT32 kFacpDumpBytes = 52;
const UINT32 kAcpiHeaderBytes = sizeof(EFI_ACPI_DESCRIPTION_HEADER);

BOOLEAN GuidEquals(const EFI_GUID& First, const EFI_GUID& Second) {
  return CompareMem(&First, &Second, sizeof(EFI_GUID)) == 0;
}

// The first configuration-table entry with Guid, or 0.
UINT64 FindConfigurationTable(const EFI_GUID& Guid) {
  for (UINTN i = 0; i < gST->NumberOfTableEntries; i++) {
    if (GuidEquals(gST->ConfigurationTable[i].VendorGuid, Guid)) {
      return (UINT64)(UINTN)gST->ConfigurationTable[i].VendorTable;
    }
  }
  return 0;
}

BOOLEAN ReadTableSignature(UINT32 Address, UINT32* Signature) {
  return Address != 0 && HwReadPhysical(Address, Signature, sizeof(*Signature));
}

VOID DumpFacp(UINT32 Address) {
  UINT8 bytes[kFacpDumpBytes];
  EFI_ACPI_DESCRIPTION_HEADER header;
  if (!HwReadPhysical(Address, &header, sizeof(header))) {
    return;
  }
  UINT32 length = header.Length < kFacpDumpBytes ? header.Length : kFacpDumpBytes;
  if (HwReadPhysical(Address, bytes, length)) {
    DumpHex(bytes, length);
  }
}
}  // namespace

BOOLEAN GetFacpTableAddress(UINT32* FacpAddress) {
  TraceEnter(kName);
  // The ACPI 2.0 entry, when present, replaces the 1.0 one; its XSDT is
  // still never used.
  UINT64 rsdp = FindConfigurationTable(gEfiAcpi20TableGuid);
  if (rsdp == 0) {
    rsdp = FindConfigurationTable(gEfiAcpiTableGuid);
  }
  if (rsdp == 0) {
    Print(u"Error: RSDP not found!\r\n");
    TraceExit(kName, u"RSDP not found");
    return FALSE;
  }
  UINT32 rsdt = 0;
  if (!HwReadPhysical(rsdp + OFFSET_OF(EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER, RsdtAddress), &rsdt,
                      sizeof(rsdt)) ||
      rsdt == 0) {
    Print(u"Error: RSDT not found!\r\n");
    TraceExit(kName, u"RSDT not found");
    return FALSE;
  }
  if (FacpAddress != nullptr) {
    *FacpAddress = 0;
  }
  EFI_ACPI_DESCRIPTION_HEADER header;
  UINT32 entries = 0;
  UINT8 lastByte = 0;
  // An RSDT whose length runs past readable memory is not walked at all.
  if (HwReadPhysical(rsdt, &header, sizeof(header)) && header.Length >= kAcpiHeaderBytes &&
      HwReadPhysical((UINT64)rsdt + header.Length - 1, &lastByte, sizeof(lastByte))) {
    entries = (header.Length - kAcpiHeaderBytes) / sizeof(UINT32);
  }
  for (UINT32 i = 0; i < entries; i++) {
    UINT32 table = 0;
    if (!HwReadPhysical((UINT64)rsdt + kAcpiHeaderBytes + (UINT64)i * sizeof(UINT32), &table, sizeof(table))) {
      break;
    }
    UINT32 signature = 0;
    if (!ReadTableSignature(table, &signature) || signature != EFI_ACPI_FADT_SIGNATURE) {
      continue;
    }
    DebugMessage(4, u" FACP table address = 0x%08lx\r\n", (UINT64)table);
    DebugMessage(4, u"===== ACPI TABLE FACP =====\r\n");
    DumpFacp(table);
    if (FacpAddress != nullptr) {
      *FacpAddress = table;
    }
    TraceExit(kName, nullptr);
    return TRUE;
  }
  TraceExit(kName, u"Not found");
  return FALSE;
}
