// The ACPI tables the environment publishes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/uefi/Arena.h"
#include "tests/sim/uefi/support/EnvFixture.h"

namespace {

// Sum adds every byte mod 256. An ACPI table whose checksum byte is right sums to zero over the
// length it covers.
UINT8 Sum(const VOID* Table, UINTN Length) {
  UINT8 Total = 0;
  for (UINTN I = 0; I < Length; ++I) {
    Total = static_cast<UINT8>(Total + static_cast<const UINT8*>(Table)[I]);
  }
  return Total;
}

class AcpiTest : public EnvTest {
 protected:
  // Published scans the system table's configuration table, comparing GUIDs byte for byte. It
  // returns the first matching VendorTable, or nullptr when none matches.
  VOID* Published(const EFI_GUID& Guid) {
    for (UINTN I = 0; I < ST->NumberOfTableEntries; ++I) {
      if (std::memcmp(&ST->ConfigurationTable[I].VendorGuid, &Guid, sizeof(Guid)) == 0) {
        return ST->ConfigurationTable[I].VendorTable;
      }
    }
    return nullptr;
  }
  // The first table behind the RSDT with Signature, read through 32-bit
  // addresses as firmware code would.
  EFI_ACPI_DESCRIPTION_HEADER* FromRsdt(const EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER* Rsdp, UINT32 Signature) {
    // RsdtAddress is only 32 bits wide, so following it works only because the environment places
    // its tables where a 32-bit value reaches them.
    auto* Rsdt = reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER*>(static_cast<UINTN>(Rsdp->RsdtAddress));
    const UINT8* Entries = reinterpret_cast<const UINT8*>(Rsdt) + sizeof(EFI_ACPI_DESCRIPTION_HEADER);
    // The entry count is (Length - 36) / 4, using the 36-byte header. A Length of 44 gives two
    // entries, and a Length of 36 gives none.
    for (UINT32 I = 0; I < (Rsdt->Length - sizeof(EFI_ACPI_DESCRIPTION_HEADER)) / 4; ++I) {
      UINT32 Address = 0;
      // Each entry is copied out byte-wise instead of being read through a UINT32 pointer into the
      // table.
      std::memcpy(&Address, Entries + 4 * I, 4);
      auto* Table = reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER*>(static_cast<UINTN>(Address));
      if (Table->Signature == Signature) {
        return Table;
      }
    }
    return nullptr;
  }
};

TEST_F(AcpiTest, EveryTableHasItsLengthAndAZeroChecksum) {
  auto* Rsdp = static_cast<EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER*>(Published(gEfiAcpi20TableGuid));
  ASSERT_NE(Rsdp, nullptr);
  EXPECT_EQ(std::memcmp(Rsdp->Signature, "RSD PTR ", 8), 0);
  EXPECT_EQ(Rsdp->Revision, 2);
  EXPECT_EQ(Rsdp->Length, 36u);
  // The 20-byte ACPI 1.0 part and the full 36 bytes each carry their own checksum, and both must
  // sum to zero.
  EXPECT_EQ(Sum(Rsdp, EFI_ACPI_1_0_RSDP_SIZE), 0);
  EXPECT_EQ(Sum(Rsdp, 36), 0);
  auto* Fadt = FromRsdt(Rsdp, EFI_ACPI_FADT_SIGNATURE);
  ASSERT_NE(Fadt, nullptr);
  // The DSDT is found only through the FADT's 32-bit Dsdt field, as firmware would find it.
  auto* Dsdt = reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER*>(
      static_cast<UINTN>(reinterpret_cast<EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE*>(Fadt)->Dsdt));
  // Rsdt and Xsdt come straight from the model, while Fadt and Dsdt are the tables reached by
  // following addresses.
  const EFI_ACPI_DESCRIPTION_HEADER* Tables[] = {Env.Acpi().Rsdt(), Fadt, Dsdt, Env.Acpi().Xsdt()};
  for (const EFI_ACPI_DESCRIPTION_HEADER* Table : Tables) {
    EXPECT_GE(Table->Length, sizeof(EFI_ACPI_DESCRIPTION_HEADER));
    EXPECT_EQ(Sum(Table, Table->Length), 0) << std::string(reinterpret_cast<const char*>(&Table->Signature), 4);
    EXPECT_TRUE(hostenv::ArenaContains(reinterpret_cast<UINTN>(Table), Table->Length));
  }
  EXPECT_EQ(Fadt->Length, sizeof(EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE));
  EXPECT_EQ(Dsdt->Signature, EFI_ACPI_DSDT_SIGNATURE);
}

TEST_F(AcpiTest, FadtCarriesTheSmiPortAndAlarmIndexes) {
  auto* Fadt = Env.Acpi().Fadt();
  EXPECT_EQ(Fadt->SmiCmd, 0xB2u);
  EXPECT_EQ(Fadt->DayAlrm, 0x0D);
  EXPECT_EQ(Fadt->Century, 0x32);
  // SmiCmd keeps all 32 bits of the value set, but SmiCommandPort reports only the low 16:
  // 0x000100B0 reads back as 0x00B0. The FADT checksum is still zero afterwards.
  Env.Acpi().SetSmiCommandPort(0x000100B0);
  EXPECT_EQ(Fadt->SmiCmd, 0x000100B0u);
  EXPECT_EQ(Env.Acpi().SmiCommandPort(), 0x00B0);
  EXPECT_EQ(Sum(Fadt, Fadt->Header.Length), 0);
}

TEST_F(AcpiTest, XsdtListsADifferentFadt) {
  const auto* Xsdt = Env.Acpi().Xsdt();
  UINT64 Address = 0;
  // XSDT entries are 64-bit and begin at offset 36, which is not a multiple of 8, so the first
  // entry is copied out rather than dereferenced.
  std::memcpy(&Address, reinterpret_cast<const UINT8*>(Xsdt) + sizeof(EFI_ACPI_DESCRIPTION_HEADER), 8);
  const auto* Decoy = reinterpret_cast<const EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE*>(static_cast<UINTN>(Address));
  EXPECT_EQ(Decoy->Header.Signature, EFI_ACPI_FADT_SIGNATURE);
  EXPECT_NE(Decoy, Env.Acpi().Fadt());
  // The first XSDT entry is a second FADT carrying kXsdtSmiCommand. Code that follows the XSDT
  // therefore sees a different SMI command value than code that follows the RSDT.
  EXPECT_EQ(Decoy->SmiCmd, hostenv::AcpiModel::kXsdtSmiCommand);
  EXPECT_NE(Decoy->SmiCmd, Env.Acpi().Fadt()->SmiCmd);
}

TEST_F(AcpiTest, DsdtOemFieldsAreSettable) {
  hostenv::AcpiSettings Settings = Env.Acpi().Settings();
  Settings.DsdtOemId = "ACRSYS";
  Settings.DsdtOemTableId = "ACRPRDCT";
  Env.Acpi().Configure(Settings);
  const auto* Dsdt = Env.Acpi().Dsdt();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Dsdt->OemId), 6), "ACRSYS");
  // The OEM table ID is 8 bytes at header offset 16 with no terminator, so exactly 8 bytes are
  // compared; the OEM ID is the 6 bytes before it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Dsdt) + 16, 8), "ACRPRDCT");
  EXPECT_EQ(Sum(Dsdt, Dsdt->Length), 0);
}

struct PublicationCase {
  const char* Name;
  hostenv::RsdpPublication Publish;
  bool Acpi10;
  bool Acpi20;
};

class RsdpPublicationTest : public AcpiTest, public testing::WithParamInterface<PublicationCase> {};

TEST_P(RsdpPublicationTest, RsdpAppearsUnderTheChosenGuids) {
  Env.Acpi().Publish(GetParam().Publish);
  auto* Old = static_cast<EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER*>(Published(gEfiAcpiTableGuid));
  auto* New = static_cast<EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER*>(Published(gEfiAcpi20TableGuid));
  EXPECT_EQ(Old != nullptr, GetParam().Acpi10);
  EXPECT_EQ(New != nullptr, GetParam().Acpi20);
  if (Old != nullptr) {
    // The 1.0 RSDP has revision 0 and no Length field, so only its 20-byte checksum applies.
    EXPECT_EQ(Old->Revision, 0);
    EXPECT_EQ(Sum(Old, EFI_ACPI_1_0_RSDP_SIZE), 0);
    EXPECT_NE(FromRsdt(Old, EFI_ACPI_FADT_SIGNATURE), nullptr);
  }
  if (New != nullptr) {
    EXPECT_EQ(New->Revision, 2);
    EXPECT_NE(FromRsdt(New, EFI_ACPI_FADT_SIGNATURE), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Guids, RsdpPublicationTest,
                         testing::Values(PublicationCase{"Both", hostenv::RsdpPublication::Both, true, true},
                                         PublicationCase{"Acpi10", hostenv::RsdpPublication::Acpi10, true, false},
                                         PublicationCase{"Acpi20", hostenv::RsdpPublication::Acpi20, false, true},
                                         PublicationCase{"None", hostenv::RsdpPublication::None, false, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(AcpiTest, RefreshChecksumsAfterATestEditsATable) {
  // A Length of 36 leaves only the header, so FromRsdt's loop runs zero times. RefreshChecksums
  // must follow any direct edit for the sums to hold again.
  Env.Acpi().Rsdt()->Length = 36;  // no entries
  Env.Acpi().RefreshChecksums();
  EXPECT_EQ(Sum(Env.Acpi().Rsdt(), 36), 0);
  EXPECT_EQ(FromRsdt(Env.Acpi().Rsdp20(), EFI_ACPI_FADT_SIGNATURE), nullptr);
}

}  // namespace
