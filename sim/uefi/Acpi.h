// The ACPI tables firmware publishes, placed in the arena so that every
// 32-bit address field works: RSDP (revision 0 under the ACPI 1.0 GUID,
// revision 2 under the 2.0 GUID), an RSDT listing an APIC table and then
// the FADT, the FADT with the SMI command port and the RTC alarm indexes,
// and the DSDT. The XSDT deliberately lists a different FADT, whose SMI
// command port is kXsdtSmiCommand, so a test can show that it is not read.
// Every change rewrites lengths and checksums and republishes.
#pragma once
#include <functional>
#include <string>

#include "uefi/IndustryStandard/Acpi.h"

namespace hostenv {

class MemoryManager;

enum class RsdpPublication { None, Acpi10, Acpi20, Both };

struct AcpiSettings {
  UINT32 SmiCommand = 0xB2;
  UINT8 DayAlarm = 0x0D;
  UINT8 MonthAlarm = 0;
  UINT8 Century = 0x32;
  std::string DsdtOemId = "HOSTEN";        // up to 6 characters
  std::string DsdtOemTableId = "HOSTENV";  // up to 8 characters
  RsdpPublication Publish = RsdpPublication::Both;
};

class AcpiModel {
 public:
  static constexpr UINT32 kXsdtSmiCommand = 0xB3;
  // Publishes a configuration table; a null Table withdraws it.
  using Publisher = std::function<void(const EFI_GUID& Guid, VOID* Table)>;

  AcpiModel(MemoryManager& Memory, Publisher Publish);
  AcpiModel(const AcpiModel&) = delete;
  AcpiModel& operator=(const AcpiModel&) = delete;

  const AcpiSettings& Settings() const { return Settings_; }
  void Configure(const AcpiSettings& Settings);
  void SetSmiCommandPort(UINT32 Port);
  void Publish(RsdpPublication Which);

  // The port the FADT names now (a test may have changed the table).
  UINT16 SmiCommandPort() const { return static_cast<UINT16>(Fadt()->SmiCmd); }

  EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER* Rsdp10() const;
  EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER* Rsdp20() const;
  EFI_ACPI_DESCRIPTION_HEADER* Rsdt() const;
  EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE* Fadt() const;
  EFI_ACPI_DESCRIPTION_HEADER* Dsdt() const;
  EFI_ACPI_DESCRIPTION_HEADER* Xsdt() const;
  // After a test edits a table in place.
  void RefreshChecksums();

  // The byte that makes Length bytes from Table sum to zero, given that
  // the checksum byte itself currently holds zero.
  static UINT8 ChecksumFor(const VOID* Table, UINTN Length);

 private:
  UINT8* At(UINTN Offset) const { return Base_ + Offset; }
  void Build();

  Publisher Publish_;
  UINT8* Base_;
  AcpiSettings Settings_;
};

}  // namespace hostenv
