// One run of a package in the host UEFI environment against the simulated
// platform, and what comes out of it.
#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/signing/TrustedCertificate.h"
#include "tools/updsim/Inputs.h"
#include "tools/updsim/Options.h"

namespace updsim {

struct RunPlan {
  Options Given;
  Inputs In;
  // The volumes as added, the first one holding the package at
  // PackagePath; Temporary when updsim made the only one.
  std::vector<VolumeOption> Volumes;
  bool TemporaryVolume = false;
  std::u16string PackagePath;
  bool Terminal = false;  // standard output is a terminal
  // What the BIOS verifies capsules with; empty: it refuses every capsule.
  signing::TrustedCertificate Trust;
  // Ends the process with a status once the outputs of a run cut short by
  // power failure are written; empty: the run goes on to its end.
  std::function<void(int Status)> EndProcess;
};

// Runs the launcher, shows the console on Out, writes the outputs. Returns
// the exit status: 0 when the launcher returned EFI_SUCCESS, 1 when it
// returned an error, 2 when an output cannot be written (then none is).
// A power cut with EndProcess set writes the outputs as the cut left
// them, says so on Err and ends the process with 1 (2 as above).
int RunPackage(const RunPlan& Plan, std::ostream& Out, std::ostream& Err);

// Where a host path lies on a volume over Directory: "\dir\file" when it is
// inside it, "\" and its file name otherwise.
std::u16string PathOnVolume(const std::string& Directory, const std::string& File);

}  // namespace updsim
