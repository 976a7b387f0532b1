/*
 * Builds every ACPI table in a single ACPI reclaim page at fixed offsets. Build rewrites the whole
 * page from Settings_ on construction and after each setting change, so a test's in-place edits
 * last only until the next change. It writes each table's header and body, reseals all checksums
 * and then publishes or withdraws each RSDP under its GUID. RefreshChecksums reseals without
 * rebuilding or republishing.
 */
#include "sim/uefi/Acpi.h"

#include <cstring>

#include "sim/uefi/Arena.h"
#include "sim/uefi/Fatal.h"
#include "sim/uefi/Memory.h"

namespace hostenv {
namespace {

// Where each table sits in the one page they share.
constexpr UINTN kRsdp10 = 0x000;
constexpr UINTN kRsdp20 = 0x040;
constexpr UINTN kRsdt = 0x080;
constexpr UINTN kFadt = 0x100;
constexpr UINTN kDsdt = 0x200;
constexpr UINTN kApic = 0x280;
constexpr UINTN kXsdt = 0x300;
constexpr UINTN kXsdtFadt = 0x380;

// ACPI_SIGNATURE_32 packs the four characters into one little-endian UINT32, the first character
// in the lowest byte.
constexpr UINT32 kApicSignature = ACPI_SIGNATURE_32('A', 'P', 'I', 'C');
constexpr UINT32 kXsdtSignature = ACPI_SIGNATURE_32('X', 'S', 'D', 'T');
constexpr UINTN kHeaderSize = sizeof(EFI_ACPI_DESCRIPTION_HEADER);
// The RSDT holds two 32-bit entries (APIC, then FADT), while the XSDT holds one 64-bit entry.
constexpr UINTN kRsdtSize = kHeaderSize + 2 * sizeof(UINT32);
constexpr UINTN kXsdtSize = kHeaderSize + sizeof(UINT64);
// Both 4-byte fields follow the header; the flags stay zero from Header's memset.
constexpr UINTN kApicSize = kHeaderSize + 8;  // local APIC address and flags
constexpr UINTN kFadtSize = sizeof(EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE);
constexpr UINT8 kDsdtBody[] = {0x10, 0x06, 0x5C, 0x5F, 0x53, 0x42, 0x5F};  // Scope (\_SB_) {}

// ACPI text fields are space-padded and not NUL-terminated: "ABC" in width 6 becomes "ABC" plus
// three spaces. A value that is too long stops the program instead of being cut.
void Text(UINT8* Field, const std::string& Value, UINTN Width, const char* What) {
  if (Value.size() > Width) {
    Fatal("ACPI %s \"%s\" is longer than %zu characters", What, Value.c_str(), static_cast<size_t>(Width));
  }
  std::memset(Field, ' ', Width);
  std::memcpy(Field, Value.data(), Value.size());
}

// This is truncated to 32 bits, which holds because the arena lies below 256 MiB.
UINT32 Address(const VOID* Pointer) { return static_cast<UINT32>(ArenaAddress(Pointer)); }

void Header(EFI_ACPI_DESCRIPTION_HEADER* H, UINT32 Signature, UINTN Length, UINT8 Revision,
            const std::string& OemId, const std::string& OemTableId) {
  // The whole table is zeroed, body included, so a body must be written after Header; Build copies
  // each body only after this call.
  std::memset(H, 0, Length);
  H->Signature = Signature;
  H->Length = static_cast<UINT32>(Length);
  H->Revision = Revision;
  Text(H->OemId, OemId, sizeof(H->OemId), "OEM ID");
  // OemTableId is written through a byte pointer at its offset so that Text can fill it as eight
  // characters.
  Text(reinterpret_cast<UINT8*>(H) + OFFSET_OF(EFI_ACPI_DESCRIPTION_HEADER, OemTableId), OemTableId, sizeof(H->OemTableId), "OEM table ID");
  H->OemRevision = 1;
  H->CreatorId = ACPI_SIGNATURE_32('H', 'E', 'N', 'V');
  H->CreatorRevision = 1;
}

void Seal(EFI_ACPI_DESCRIPTION_HEADER* H) {
  // The checksum byte is zeroed first, because ChecksumFor assumes it holds zero.
  H->Checksum = 0;
  H->Checksum = AcpiModel::ChecksumFor(H, H->Length);
}

void SealRsdp(EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER* R) {
  R->Checksum = 0;
  // The first checksum covers only the 20 revision-0 bytes. The extended checksum covers all of
  // Length, including the first checksum, so it must be computed after it.
  R->Checksum = AcpiModel::ChecksumFor(R, EFI_ACPI_1_0_RSDP_SIZE);
  if (R->Revision >= 2) {
    R->ExtendedChecksum = 0;
    R->ExtendedChecksum = AcpiModel::ChecksumFor(R, R->Length);
  }
}

}  // namespace

// Sums bytes modulo 256 and returns the negative. For example, a sum of 0x1F3 leaves 0xF3 and
// returns 0x0D, and 0xF3 + 0x0D wraps to 0.
UINT8 AcpiModel::ChecksumFor(const VOID* Table, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN I = 0; I < Length; ++I) {
    Sum = static_cast<UINT8>(Sum + static_cast<const UINT8*>(Table)[I]);
  }
  return static_cast<UINT8>(0 - Sum);
}

AcpiModel::AcpiModel(MemoryManager& Memory, Publisher Publish)
    : Publish_(std::move(Publish)),
      Base_(static_cast<UINT8*>(Memory.AllocateOwnPages(1, EfiACPIReclaimMemory))) {
  // Building in the constructor publishes both RSDPs at once under the default Both setting.
  Build();
}

EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER* AcpiModel::Rsdp10() const {
  return reinterpret_cast<EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER*>(At(kRsdp10));
}
EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER* AcpiModel::Rsdp20() const {
  return reinterpret_cast<EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER*>(At(kRsdp20));
}
EFI_ACPI_DESCRIPTION_HEADER* AcpiModel::Rsdt() const {
  return reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER*>(At(kRsdt));
}
EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE* AcpiModel::Fadt() const {
  return reinterpret_cast<EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE*>(At(kFadt));
}
EFI_ACPI_DESCRIPTION_HEADER* AcpiModel::Dsdt() const {
  return reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER*>(At(kDsdt));
}
EFI_ACPI_DESCRIPTION_HEADER* AcpiModel::Xsdt() const {
  return reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER*>(At(kXsdt));
}

// Every setter rebuilds the whole page, which also discards any table edits made in place.
void AcpiModel::Configure(const AcpiSettings& Settings) {
  Settings_ = Settings;
  Build();
}

void AcpiModel::SetSmiCommandPort(UINT32 Port) {
  Settings_.SmiCommand = Port;
  Build();
}

void AcpiModel::Publish(RsdpPublication Which) {
  Settings_.Publish = Which;
  Build();
}

void AcpiModel::Build() {
  const std::string OemId = "HOSTEN";
  const std::string TableId = "HOSTENV";

  // The DSDT's OEM fields come from the settings; every other table uses the fixed IDs above.
  auto* Dsdt = this->Dsdt();
  Header(Dsdt, EFI_ACPI_DSDT_SIGNATURE, kHeaderSize + sizeof(kDsdtBody), 2, Settings_.DsdtOemId,
         Settings_.DsdtOemTableId);
  std::memcpy(At(kDsdt + kHeaderSize), kDsdtBody, sizeof(kDsdtBody));

  auto* Apic = reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER*>(At(kApic));
  Header(Apic, kApicSignature, kApicSize, 1, OemId, TableId);
  const UINT32 LocalApic = 0xFEE00000;
  std::memcpy(At(kApic + kHeaderSize), &LocalApic, sizeof(LocalApic));

  // The two FADTs are identical except for SmiCmd. The RSDT points at the one at kFadt, the XSDT
  // at the one at kXsdtFadt.
  for (UINTN Offset : {kFadt, kXsdtFadt}) {
    auto* F = reinterpret_cast<EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE*>(At(Offset));
    Header(&F->Header, EFI_ACPI_FADT_SIGNATURE, kFadtSize, 1, OemId, TableId);
    F->Dsdt = Address(Dsdt);
    F->SmiCmd = Offset == kFadt ? Settings_.SmiCommand : kXsdtSmiCommand;
    F->AcpiEnable = 0xF0;
    F->AcpiDisable = 0xF1;
    F->Pm1aEvtBlk = 0x600;
    F->Pm1aCntBlk = 0x604;
    F->PmTmrBlk = 0x608;
    F->Pm1EvtLen = 4;
    F->Pm1CntLen = 2;
    F->PmTmrLen = 4;
    F->DayAlrm = Settings_.DayAlarm;
    F->MonAlrm = Settings_.MonthAlarm;
    F->Century = Settings_.Century;
  }

  auto* Rsdt = this->Rsdt();
  Header(Rsdt, EFI_ACPI_RSDT_SIGNATURE, kRsdtSize, 1, OemId, TableId);
  // The RSDT lists the APIC table first, then the FADT.
  const UINT32 RsdtEntries[] = {Address(Apic), Address(Fadt())};
  std::memcpy(At(kRsdt + kHeaderSize), RsdtEntries, sizeof(RsdtEntries));

  auto* Xsdt = this->Xsdt();
  Header(Xsdt, kXsdtSignature, kXsdtSize, 1, OemId, TableId);
  const UINT64 XsdtEntry = ArenaAddress(At(kXsdtFadt));
  std::memcpy(At(kXsdt + kHeaderSize), &XsdtEntry, sizeof(XsdtEntry));

  for (UINTN Offset : {kRsdp10, kRsdp20}) {
    auto* R = reinterpret_cast<EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER*>(At(Offset));
    // Zeroing leaves the 1.0 RSDP at revision 0 with Length and XsdtAddress zero; only the 2.0
    // copy sets them.
    std::memset(R, 0, sizeof(*R));
    std::memcpy(R->Signature, "RSD PTR ", sizeof(R->Signature));
    Text(R->OemId, OemId, sizeof(R->OemId), "OEM ID");
    R->RsdtAddress = Address(Rsdt);
    if (Offset == kRsdp20) {
      R->Revision = 2;
      R->Length = sizeof(*R);
      R->XsdtAddress = ArenaAddress(Xsdt);
    }
  }
  // Checksums are sealed only after every field of every table is written, since any later write
  // would invalidate them.
  RefreshChecksums();

  const bool Publish10 = Settings_.Publish == RsdpPublication::Acpi10 || Settings_.Publish == RsdpPublication::Both;
  const bool Publish20 = Settings_.Publish == RsdpPublication::Acpi20 || Settings_.Publish == RsdpPublication::Both;
  // Both GUIDs are reported on every Build; the one not selected is given null, which withdraws a
  // table published earlier.
  Publish_(gEfiAcpiTableGuid, Publish10 ? Rsdp10() : nullptr);
  Publish_(gEfiAcpi20TableGuid, Publish20 ? Rsdp20() : nullptr);
}

void AcpiModel::RefreshChecksums() {
  // The six tables with a description header are resealed first, then both RSDPs.
  for (UINTN Offset : {kDsdt, kApic, kFadt, kXsdtFadt, kRsdt, kXsdt}) {
    Seal(reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER*>(At(Offset)));
  }
  SealRsdp(Rsdp10());
  SealRsdp(Rsdp20());
}

}  // namespace hostenv
