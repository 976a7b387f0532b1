// The rehearsal options at work: checked against the profile before the
// run, the variables read from their files, and the faults and the power
// cut set on the simulated BIOS of the first boot.
#pragma once
#include <string>
#include <vector>

#include "sim/bios/SimBios.h"
#include "sim/uefi/Variables.h"
#include "tools/updsim/Options.h"

namespace updsim {

// What the profile must allow: addresses that start erase blocks, no more
// rules than the BIOS holds. The message names the option.
bool CheckRehearsal(const Options& Given, const SIM_BIOS_PROFILE& Profile, std::string* Error);

// The --var variables with their files' bytes.
bool LoadVariables(const Options& Given, std::vector<hostenv::Variable>* Out, std::string* Error);

// Sets the faults, read-back faults and power cut on Bios. The options
// passed CheckRehearsal: a refusal here is fatal.
void ApplyRehearsal(const Options& Given, SIM_BIOS* Bios);

}  // namespace updsim
