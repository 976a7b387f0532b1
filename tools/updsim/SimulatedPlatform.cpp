#include "tools/updsim/SimulatedPlatform.h"

#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <utility>

#include "sim/bios/handlers/SecureCapsule.h"
#include "sim/bios/handlers/StandardHandlers.h"
#include "sim/uefi/Fatal.h"
#include "sim/uefi/SimBiosEnvironment.h"
#include "uefi/Guid/GlobalVariable.h"

namespace updsim {
namespace {
// The flash part's bytes, copied into memory that asks for large pages
// before it is touched: a 16 MiB part then costs eight page faults, not
// four thousand. Only a hint; the copy is the same without it.
std::vector<UINT8> FlashCopy(fileio::ByteView Rom) {
  std::vector<UINT8> flash;
  flash.reserve(Rom.size());
  const uintptr_t page = 2 * 1024 * 1024;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(flash.data()) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(flash.data()) + Rom.size()) & ~(page - 1);
  if (end > start) {
    (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  flash.assign(Rom.begin(), Rom.end());
  return flash;
}
}  // namespace

SimulatedPlatform::SimulatedPlatform(hostenv::Environment& Env, const SIM_BIOS_PROFILE& Profile,
                                     fileio::ByteView Rom, const signing::TrustedCertificate& Trust,
                                     const hostenv::MachineFacts& Machine)
    : Env_(Env), Profile_(Profile), Rom_(FlashCopy(Rom)), Verifier_(Trust), Bios_(new SIM_BIOS) {
  // Without a certificate the verifier refuses every capsule, as a
  // platform that trusts no signer would.
  const SIM_BIOS_ENVIRONMENT environment = signing::WithCapsuleVerifier(hostenv::ArenaSimBiosEnvironment(), &Verifier_);
  if (!SimBiosInit(Bios_.get(), &Profile_, Rom_.data(), UINT32(Rom_.size()), &environment)) {
    hostenv::Fatal("the simulated BIOS refuses the profile");
  }
  SimBiosRegisterStandardHandlers(Bios_.get());
  auto& area = Env.Machine().LegacyBiosArea();
  area.fill(0);
  if (!SimBiosProfilePublishTelux(&Profile_, area.data(), hostenv::MachineModel::kLegacyBase, UINT32(area.size()))) {
    hostenv::Fatal("the profile's \"$TELUX\" mark does not fit the legacy BIOS area");
  }
  hostenv::AcpiSettings acpi = Env.Acpi().Settings();
  acpi.SmiCommand = Profile_.SmiCommandPort;
  acpi.DsdtOemId = std::string(Profile_.Platform.DsdtOemId, SIM_BIOS_OEM_ID_SIZE);
  Env.Acpi().Configure(acpi);
  if (Profile_.Platform.SetupModePresent != 0) {
    Env.Variables().Preset(u"SetupMode", gEfiGlobalVariableGuid, 0x6, {Profile_.Platform.SetupMode});
  }
  hostenv::ApplyMachineFacts(Machine, Env.Machine(), Env.Pci());
  Env.Machine().SetSmiHandler([this](HW_SMI_REGISTERS& Registers) {
    SIM_BIOS* bios = Bios_.get();
    const bool wasOff = SimBiosPoweredOff(bios) != FALSE;
    const UINTN logged = bios->Log.Count;
    const UINT64 start = DriverTimeUs();
    SimBiosDispatch(bios, &Registers);
    if (bios->Log.Count > logged) {
      CallTimes_.resize(bios->Log.Count, CallTime{start, start});
      CallTimes_.back() = {start, DriverTimeUs()};
    }
    if (!wasOff && SimBiosPoweredOff(bios) && PowerCutListener_) {
      PowerCutListener_();
    }
  });
}

// The virtual time without the settle waits after each SMI, so that the gap
// between two calls is what the driver itself waited.
UINT64 SimulatedPlatform::DriverTimeUs() const {
  return (Env_.Clock().Nanoseconds() - Env_.Machine().SettledNanoseconds()) / 1000;
}

void SimulatedPlatform::SetCapsulePhase(bool On) { SimBiosSetCapsulePhase(Bios_.get(), On ? TRUE : FALSE); }

SimulatedPlatform::~SimulatedPlatform() {
  Env_.Machine().SetSmiHandler(nullptr);
  SimBiosRelease(Bios_.get());
}

}  // namespace updsim
