#include "tests/driver/smi/TeluxHarness.h"

#include <cstdio>
#include <cstdlib>

#include "driver/core/Debug.h"
#include "driver/smi/Transport.h"
#include "sim/bios/handlers/StandardHandlers.h"
#include "sim/uefi/Arena.h"

namespace smitest {
namespace {
// The host arena is mapped at its own addresses, so a 32-bit address in it
// is the pointer.
UINT8* Translate(VOID*, UINT32 Address, UINT32 Length) {
  if (Address < hostenv::kArenaBase || UINT64(Address) + Length > hostenv::kArenaEnd) {
    return nullptr;
  }
  return reinterpret_cast<UINT8*>(static_cast<uintptr_t>(Address));
}
VOID* Allocate(VOID*, UINTN Size) { return std::malloc(Size); }
VOID Free(VOID*, VOID* Buffer) { std::free(Buffer); }
VOID Fatal(VOID*, const CHAR8* Message) {
  std::fprintf(stderr, "%s\n", Message);
  std::abort();
}
}  // namespace

void TeluxTest::SetUp() {
  DriverTest::SetUp();
  AddVolume("usb", VolumeKind::Usb);
  UseDriverDirectly();
  SetDebugSwitch(TRUE);
  SimBiosProfileSetDefaults(&Profile);
  StartBios(Profile);
  Env.Machine().SetSmiHandler([this](HW_SMI_REGISTERS& Registers) { SimBiosDispatch(Bios.get(), &Registers); });
}

void TeluxTest::TearDown() {
  Env.Machine().SetSmiHandler(nullptr);
  ReleaseTeluxBuffers();
  ReleaseDebugOutput();
  if (Started) {
    SimBiosRelease(Bios.get());
  }
  DriverTest::TearDown();
}

void TeluxTest::StartBios(const SIM_BIOS_PROFILE& NewProfile) {
  if (Started) {
    SimBiosRelease(Bios.get());
  }
  Profile = NewProfile;
  Rom.assign(Profile.RomSize, 0xFF);
  const SIM_BIOS_ENVIRONMENT environment = {nullptr, Translate, Allocate, Free, Fatal};
  Started = SimBiosInit(Bios.get(), &Profile, Rom.data(), UINT32(Rom.size()), &environment);
  ASSERT_TRUE(Started);
  SimBiosRegisterStandardHandlers(Bios.get());
  auto& area = Env.Machine().LegacyBiosArea();
  area.fill(0);
  ASSERT_TRUE(SimBiosProfilePublishTelux(&Profile, area.data(), hostenv::MachineModel::kLegacyBase,
                                         UINT32(area.size())));
}

void TeluxTest::Ready() {
  ASSERT_TRUE(InitialSmi());
  ASSERT_TRUE(AllocateTeluxBuffers());
  LogMark = Log("usb").size();
}

void TeluxTest::Fail(UINT8 SubFunction, UINT8 Status, UINT32 FirstCall, UINT32 Times) {
  ASSERT_TRUE(SimBiosFaultsAddStatus(&Bios->Faults, SubFunction, FirstCall, Status, Times));
}

std::vector<SIM_BIOS_LOG_ENTRY> TeluxTest::Entries(UINT8 SubFunction) const {
  std::vector<SIM_BIOS_LOG_ENTRY> entries;
  for (UINTN i = 0; i < Bios->Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY* entry = SimBiosLogEntry(&Bios->Log, i);
    if (entry->SubFunction == SubFunction) {
      entries.push_back(*entry);
    }
  }
  return entries;
}

}  // namespace smitest
