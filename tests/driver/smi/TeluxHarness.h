// The driver's TELUX transport in the host UEFI environment with the
// simulated platform BIOS behind the SMI command port: the driver's
// routines are called directly, the debug log goes to the "usb" volume and
// the BIOS's call log shows what reached it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "driver/smi/Transport.h"
#include "sim/bios/SimBios.h"
#include "sim/uefi/Machine.h"
#include "tests/driver/core/DriverHarness.h"

namespace smitest {

class TeluxTest : public drivertest::DriverTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh simulated BIOS on Profile (its "$TELUX" mark published in the
  // legacy BIOS area, the standard handlers registered) answering SMIs.
  void StartBios(const SIM_BIOS_PROFILE& Profile);
  // InitialSmi and AllocateTeluxBuffers, both required to succeed; the
  // debug log from then on is what DebugLog shows.
  void Ready();
  // Injects Status for Times calls of SubFunction from its FirstCall on.
  void Fail(UINT8 SubFunction, UINT8 Status, UINT32 FirstCall = 1, UINT32 Times = SIM_BIOS_FAULT_FOREVER);
  // How many calls of SubFunction reached the BIOS with the right signature.
  UINT32 Calls(UINT8 SubFunction) const { return Bios->Log.Calls[SubFunction]; }
  // The entries of the BIOS's call log for SubFunction, in order.
  std::vector<SIM_BIOS_LOG_ENTRY> Entries(UINT8 SubFunction) const;

  // Virtual time in nanoseconds, with the part below a microsecond that
  // settle waits leave.
  UINT64 VirtualNs() { return Env.Clock().Nanoseconds(); }
  // The virtual time the settle waits after Triggers SMIs take.
  static UINT64 SettleNs(UINT64 Triggers) {
    return Triggers * TELUX_SETTLE_COUNT * hostenv::MachineModel::kSettleStepNanoseconds;
  }

  std::string Screen() { return Env.Screen().PlainTranscript(); }
  // The debug log written since Ready (all of it before).
  std::string DebugLog() const { return Log("usb").substr(LogMark); }

  SIM_BIOS_PROFILE Profile{};
  std::unique_ptr<SIM_BIOS> Bios{new SIM_BIOS};
  std::vector<UINT8> Rom;

 private:
  bool Started = false;
  size_t LogMark = 0;
};

}  // namespace smitest
