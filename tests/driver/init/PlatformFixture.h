// The driver against a simulated platform loaded from a shipped profile:
// the BIOS behind the SMI command port, the DSDT's OEM ID and the
// "SetupMode" variable as the profile has them, and the driver's routines
// called directly.
#pragma once
#include <string>
#include <vector>

#include "tests/driver/smi/TeluxHarness.h"

namespace inittest {

class PlatformTest : public smitest::TeluxTest {
 protected:
  void SetUp() override;
  // The shipped profile Name, with Edit applied before the BIOS starts.
  void UseProfile(const std::string& Name, void (*Edit)(SIM_BIOS_PROFILE*) = nullptr);
  void UseProfile(const SIM_BIOS_PROFILE& Profile);
  SIM_BIOS_PROFILE LoadProfile(const std::string& Name);
  // The sub-functions that reached the BIOS, in order.
  std::vector<UINT8> CallOrder() const;
  std::vector<UINT32> HookPoints() const;
};

}  // namespace inittest
