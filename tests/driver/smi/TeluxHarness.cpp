/*
 * Runs each TELUX test against a simulated BIOS whose SMI dispatcher receives every SMI the
 * machine model raises. SetUp starts the BIOS from default profile values, publishes its TELUX
 * mark into the zeroed legacy BIOS area, and then installs the SMI handler. Ready runs InitialSmi
 * and AllocateTeluxBuffers, so the transport can send calls. Fail queues error statuses for a
 * sub-function in the BIOS fault list. Entries reads back the BIOS call log. TearDown removes the
 * handler before the buffers and the BIOS are released.
 */
#include "tests/driver/smi/TeluxHarness.h"

#include <cstdio>
#include <cstdlib>

#include "driver/core/Debug.h"
#include "driver/smi/Transport.h"
#include "sim/bios/handlers/StandardHandlers.h"
#include "sim/uefi/SimBiosEnvironment.h"

namespace smitest {
// The debug switch is turned on before the BIOS starts. The SMI handler is installed last and
// captures this, so dispatch uses the fixture's current Bios.
void TeluxTest::SetUp() {
  DriverTest::SetUp();
  AddVolume("usb", VolumeKind::Usb);
  UseDriverDirectly();
  SetDebugSwitch(TRUE);
  SimBiosProfileSetDefaults(&Profile);
  StartBios(Profile);
  Env.Machine().SetSmiHandler([this](HW_SMI_REGISTERS& Registers) { SimBiosDispatch(Bios.get(), &Registers); });
}

// The handler is removed first, so no SMI can reach a BIOS that is being released. Started guards
// against releasing a BIOS that never initialised.
void TeluxTest::TearDown() {
  Env.Machine().SetSmiHandler(nullptr);
  ReleaseTeluxBuffers();
  ReleaseDebugOutput();
  if (Started) {
    SimBiosRelease(Bios.get());
  }
  DriverTest::TearDown();
}

// Any earlier BIOS is released before re-initialising. The ROM image starts as all 0xFF. The
// legacy area is zeroed before the mark is published at kLegacyBase, so marks from earlier runs do
// not remain.
void TeluxTest::StartBios(const SIM_BIOS_PROFILE& NewProfile) {
  if (Started) {
    SimBiosRelease(Bios.get());
  }
  Profile = NewProfile;
  Rom.assign(Profile.RomSize, 0xFF);
  const SIM_BIOS_ENVIRONMENT environment = hostenv::ArenaSimBiosEnvironment();
  Started = SimBiosInit(Bios.get(), &Profile, Rom.data(), UINT32(Rom.size()), &environment);
  ASSERT_TRUE(Started);
  // The tests look at what the driver staged, not only at its CRC.
  SimBiosLogSetKeepLimit(&Bios->Log, 4096);
  SimBiosRegisterStandardHandlers(Bios.get());
  auto& area = Env.Machine().LegacyBiosArea();
  area.fill(0);
  ASSERT_TRUE(SimBiosProfilePublishTelux(&Profile, area.data(), hostenv::MachineModel::kLegacyBase,
                                         UINT32(area.size())));
}

void TeluxTest::Ready() {
  ASSERT_TRUE(InitialSmi());
  ASSERT_TRUE(AllocateTeluxBuffers());
  // Records the current length of the usb volume's log at the moment the transport became ready.
  LogMark = Log("usb").size();
}

void TeluxTest::Fail(UINT8 SubFunction, UINT8 Status, UINT32 FirstCall, UINT32 Times) {
  ASSERT_TRUE(SimBiosFaultsAddStatus(&Bios->Faults, SubFunction, FirstCall, Status, Times));
}

// Copies the matching log entries by value, in log order.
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
