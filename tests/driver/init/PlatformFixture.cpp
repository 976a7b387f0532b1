/*
 * Sets up the simulated platform for the init tests. LoadProfile reads a JSON profile from
 * UPD_PROFILE_DIR. UseProfile starts the simulated BIOS on that profile, points the host ACPI
 * settings at its SMI command port and DSDT OEM ID, and presets SetupMode only when the profile
 * marks it present. CallOrder and HookPoints read back what the simulated BIOS recorded.
 */
#include "tests/driver/init/PlatformFixture.h"

#include "driver/config/Settings.h"
#include "sim/bios/handlers/StandardHandlers.h"
#include "sim/bios/host/ProfileJson.h"
#include "uefi/Guid/GlobalVariable.h"

namespace inittest {

void PlatformTest::SetUp() {
  TeluxTest::SetUp();
  // One attempt per call keeps the failure paths short.
  gSettings.Others.SMIErrorRetry = 0;
  gSettings.Others.SMIErrorRetryDelay = 0;
}

SIM_BIOS_PROFILE PlatformTest::LoadProfile(const std::string& Name) {
  SIM_BIOS_PROFILE profile{};
  std::string error;
  // A profile that fails to load fails the test with the parser's error text, yet the
  // zero-initialized profile is still returned.
  EXPECT_TRUE(simbios::LoadProfileJson(std::string(UPD_PROFILE_DIR) + "/" + Name + ".json", &profile, &error))
      << error;
  return profile;
}

void PlatformTest::UseProfile(const std::string& Name, void (*Edit)(SIM_BIOS_PROFILE*)) {
  SIM_BIOS_PROFILE profile = LoadProfile(Name);
  if (Edit != nullptr) {
    Edit(&profile);
  }
  UseProfile(profile);
}

void PlatformTest::UseProfile(const SIM_BIOS_PROFILE& NewProfile) {
  StartBios(NewProfile);
  hostenv::AcpiSettings acpi = Env.Acpi().Settings();
  acpi.SmiCommand = NewProfile.SmiCommandPort;
  acpi.DsdtOemId = std::string(NewProfile.Platform.DsdtOemId, SIM_BIOS_OEM_ID_SIZE);
  Env.Acpi().Configure(acpi);
  if (NewProfile.Platform.SetupModePresent != 0) {
    // The variable's single byte is the profile's SetupMode value.
    Env.Variables().Preset(u"SetupMode", gEfiGlobalVariableGuid, 0x6, {NewProfile.Platform.SetupMode});
  }
}

std::vector<UINT8> PlatformTest::CallOrder() const {
  std::vector<UINT8> order;
  for (UINTN i = 0; i < Bios->Log.Count; i++) {
    order.push_back(SimBiosLogEntry(&Bios->Log, i)->SubFunction);
  }
  return order;
}

std::vector<UINT32> PlatformTest::HookPoints() const {
  std::vector<UINT32> numbers(16);
  // A 16-entry buffer is shrunk to the count that SimBiosHookPoints reports.
  numbers.resize(SimBiosHookPoints(Bios.get(), numbers.data(), UINT32(numbers.size())));
  return numbers;
}

}  // namespace inittest
