// The boot after a first one that ended with a capsule accepted by the BIOS
// and a reboot requested: the platform takes the capsule (from the copy it
// kept, or from "\EFI\Orvanta\pelmoxa.bin" on the ESP), verifies it, and
// runs it in secure flash mode with block writes allowed for that phase.
#pragma once
#include <optional>
#include <ostream>
#include <string>

#include "tools/updsim/Boot.h"

namespace updsim {

struct SecondBootResult {
  bool Due = false;      // a capsule was accepted and a reboot requested
  bool Ran = false;      // the capsule ran in a second boot
  std::optional<std::string> Refusal;  // why the platform did not run it
  BootOutcome Boot;      // when Ran
};

// Does nothing unless the first boot left a capsule and asked for a
// reboot, or when --no-reboot was given.
SecondBootResult RunSecondBootIfDue(const RunPlan& Plan, const BootOutcome& First, std::ostream& Out,
                                    std::ostream& Err);

// What the report says about the capsule; none when the first boot left none.
std::optional<CapsuleRunReport> CapsuleReport(const BootOutcome& First, const SecondBootResult& Second);

}  // namespace updsim
