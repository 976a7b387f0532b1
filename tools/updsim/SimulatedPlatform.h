// The simulated platform BIOS of a profile wired into the host UEFI
// environment as firmware would have it: "$TELUX" in the legacy BIOS area,
// the FADT's SMI command port and DSDT OEM ID, the "SetupMode" variable
// when the profile has one, the standard handlers behind the SMI port, and
// the profile's facts about the machine (PCI registers, ports, memory).
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "sim/bios/SimBios.h"
#include "sim/uefi/Environment.h"
#include "sim/uefi/MachineFacts.h"
#include "sim/signing/CapsuleVerifier.h"
#include "tools/fileio/FileIo.h"

namespace updsim {

// When the BIOS saw a call, in the host environment's virtual time less the
// settle waits after SMIs: from the trigger to the BIOS's answer. One per call in the BIOS's log, by its
// index there.
struct CallTime {
  UINT64 StartUs = 0;
  UINT64 EndUs = 0;
};

class SimulatedPlatform {
 public:
  // Rom becomes the flash part's contents (the profile's ROM size).
  // Failing set-ups are fatal: the inputs were checked before.
  // Trust: what the BIOS verifies capsules with (empty: it refuses them).
  SimulatedPlatform(hostenv::Environment& Env, const SIM_BIOS_PROFILE& Profile, fileio::ByteView Rom,
                    const signing::TrustedCertificate& Trust = {}, const hostenv::MachineFacts& Machine = {});
  ~SimulatedPlatform();
  SimulatedPlatform(const SimulatedPlatform&) = delete;
  SimulatedPlatform& operator=(const SimulatedPlatform&) = delete;

  const SIM_BIOS& Bios() const { return *Bios_; }
  // For setting faults and the power cut before the program runs.
  SIM_BIOS& Bios() { return *Bios_; }
  const std::vector<CallTime>& CallTimes() const { return CallTimes_; }
  // Called once, right after the call during which the power went.
  void OnPowerCut(std::function<void()> Listener) { PowerCutListener_ = std::move(Listener); }
  const std::vector<UINT8>& Rom() const { return Rom_; }
  // The flash as the program left it, moved out rather than copied: only
  // once the program has returned and no call reaches the BIOS any more.
  std::vector<UINT8> TakeRom() { return std::move(Rom_); }
  // The BIOS applies an accepted capsule: it lets block writes through.
  void SetCapsulePhase(bool On);

 private:
  UINT64 DriverTimeUs() const;

  hostenv::Environment& Env_;
  SIM_BIOS_PROFILE Profile_;
  std::vector<UINT8> Rom_;
  signing::CapsuleVerifier Verifier_;
  std::unique_ptr<SIM_BIOS> Bios_;
  std::vector<CallTime> CallTimes_;
  std::function<void()> PowerCutListener_;
};

}  // namespace updsim
