/*
 * Builds and owns the whole simulated firmware. Only one Environment may be alive, reached through
 * a global pointer that every service looks up. Construction registers the instance, builds the
 * models, fills the service tables, installs the console, CPU and root-bridge protocols, and
 * finally seals the three tables with signature, revision, header size and CRC. Every
 * configuration-table change re-seals them, so the CRCs always match the current table contents.
 */
#include "sim/uefi/Environment.h"

#include <algorithm>
#include <cstring>

#include "base/Crc32.h"
#include "sim/uefi/Arena.h"
#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

// Points at the one live environment, and is null between lifetimes.
Environment* gActive = nullptr;

constexpr UINT32 kUefiRevision = (2u << 16) | 70u;
CHAR16 kVendor[] = u"Host UEFI environment";

// PciRoot(0x0): the ACPI node of the host bridge and the end node.
const UINT8 kPciRootPath[] = {ACPI_DEVICE_PATH, ACPI_DP, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0,
                              END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};

template <typename Table>
void Seal(Table* T, UINT64 Signature) {
  T->Hdr.Signature = Signature;
  T->Hdr.Revision = kUefiRevision;
  // HeaderSize is the size of the whole table struct, so the CRC below covers every service slot
  // too.
  T->Hdr.HeaderSize = sizeof(Table);
  // The CRC field is zeroed first, so the CRC is computed over the table with its own field as
  // zero.
  T->Hdr.CRC32 = 0;
  T->Hdr.CRC32 = CalculateCrc32(T, sizeof(Table));
}

}  // namespace

Environment::Guard::Guard(Environment* Self) {
  // A second live environment aborts instead of replacing the first.
  if (gActive != nullptr) {
    Fatal("a second environment was created while one is alive; destroy the first");
  }
  gActive = Self;
  ArenaReset();
}

Environment::Guard::~Guard() {
  // Cleared on destruction, so later service calls abort with "no environment alive".
  gActive = nullptr;
  ArenaRelease();
}

Environment& Environment::Current(const char* Service) {
  if (gActive == nullptr) {
    Fatal("%s called with no environment alive", Service);
  }
  return *gActive;
}

Environment::Environment()
    : Guard_(this),
      Events_(Clock_),
      Keys_(Events_, Clock_),
      SystemTable_{},
      BootServices_{},
      RuntimeServices_{},
      Acpi_(Memory_, [this](const EFI_GUID& Guid, VOID* Table) { InstallConfigurationTable(&Guid, Table); }),
      Machine_(Clock_, [this] { return Acpi_.SmiCommandPort(); }),
      Pci_(Machine_),
      Images_(Memory_, Handles_, &SystemTable_),
      Shell_(*this),
      PciRootPath_(std::begin(kPciRootPath), std::end(kPciRootPath)) {
  // Tables and protocols are filled before devices are installed. SealTables comes last because
  // the CRCs must cover the final contents.
  FillBootServices(&BootServices_);
  FillRuntimeServices(&RuntimeServices_);
  BindTextIn(&ConIn_, &Keys_);
  BindTextOut(&ConOut_, &Screen_);
  // ConOut and StdErr are separate protocol instances over one screen.
  BindTextOut(&StdErr_, &Screen_);
  BindCpu(&Cpu_, &Clock_);
  SystemTable_.FirmwareVendor = kVendor;
  SystemTable_.FirmwareRevision = 0x00010000;
  SystemTable_.ConIn = &ConIn_.Protocol;
  SystemTable_.ConOut = &ConOut_.Protocol;
  SystemTable_.StdErr = &StdErr_.Protocol;
  SystemTable_.BootServices = &BootServices_;
  SystemTable_.RuntimeServices = &RuntimeServices_;
  InstallDevices();
  SealTables();
}

Environment::~Environment() = default;

void Environment::InstallDevices() {
  const auto Install = [this](EFI_HANDLE* Handle, const EFI_GUID& Guid, VOID* Interface) {
    // Any failure to install these built-in protocols aborts construction.
    if (Handles_.Install(Handle, &Guid, EFI_NATIVE_INTERFACE, Interface) != EFI_SUCCESS) {
      Fatal("cannot install the environment's own protocols");
    }
  };
  Install(&SystemTable_.ConsoleInHandle, gEfiSimpleTextInProtocolGuid, &ConIn_.Protocol);
  Install(&SystemTable_.ConsoleOutHandle, gEfiSimpleTextOutProtocolGuid, &ConOut_.Protocol);
  Install(&SystemTable_.StandardErrorHandle, gEfiSimpleTextOutProtocolGuid, &StdErr_.Protocol);
  EFI_HANDLE Cpu = nullptr;
  Install(&Cpu, gEfiCpuArchProtocolGuid, &Cpu_.Protocol);
  EFI_HANDLE RootBridge = nullptr;
  // RootBridge starts null, and both installs pass the same variable, so the device path and the
  // root-bridge protocol go on one handle.
  Install(&RootBridge, gEfiDevicePathProtocolGuid, PciRootPath_.data());
  Install(&RootBridge, gEfiPciRootBridgeIoProtocolGuid, Pci_.Protocol());
  // The protocol's ParentHandle is filled only once the handle exists.
  Pci_.Protocol()->ParentHandle = RootBridge;
}

void Environment::SealTables() {
  // push_back may move the vector's storage, so the count and data pointer are refreshed on every
  // seal.
  SystemTable_.NumberOfTableEntries = ConfigurationTable_.size();
  SystemTable_.ConfigurationTable = ConfigurationTable_.empty() ? nullptr : ConfigurationTable_.data();
  Seal(&BootServices_, EFI_BOOT_SERVICES_SIGNATURE);
  Seal(&RuntimeServices_, EFI_RUNTIME_SERVICES_SIGNATURE);
  Seal(&SystemTable_, EFI_SYSTEM_TABLE_SIGNATURE);
}

EFI_STATUS Environment::InstallConfigurationTable(const EFI_GUID* Guid, VOID* Table) {
  if (Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto It = std::find_if(ConfigurationTable_.begin(), ConfigurationTable_.end(),
                         [&](const EFI_CONFIGURATION_TABLE& Entry) { return SameGuid(Entry.VendorGuid, *Guid); });
  // A null Table removes the entry. Removing an absent GUID returns EFI_NOT_FOUND without
  // re-sealing.
  if (Table == nullptr) {
    if (It == ConfigurationTable_.end()) {
      return EFI_NOT_FOUND;
    }
    ConfigurationTable_.erase(It);
  } else if (It != ConfigurationTable_.end()) {
    // A GUID already present has its table replaced in place, so no GUID appears twice.
    It->VendorTable = Table;
  } else {
    ConfigurationTable_.push_back(EFI_CONFIGURATION_TABLE{*Guid, Table});
  }
  SealTables();
  return EFI_SUCCESS;
}

// Pending is always reported FALSE, since no wakeup ever fires.
EFI_STATUS Environment::GetWakeupTime(BOOLEAN* Enabled, BOOLEAN* Pending, EFI_TIME* Time) const {
  if (Enabled == nullptr || Pending == nullptr || Time == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Enabled = WakeupEnabled_;
  *Pending = FALSE;
  *Time = Wakeup_;
  return EFI_SUCCESS;
}

EFI_STATUS Environment::SetWakeupTime(BOOLEAN Enable, const EFI_TIME* Time) {
  // Disabling needs no Time, and the stored Wakeup_ is kept so a later GetWakeupTime still returns
  // it.
  if (Enable && (Time == nullptr || !IsValidTime(*Time))) {
    return EFI_INVALID_PARAMETER;
  }
  WakeupEnabled_ = Enable ? TRUE : FALSE;
  if (Enable) {
    Wakeup_ = *Time;
  }
  return EFI_SUCCESS;
}

}  // namespace hostenv
