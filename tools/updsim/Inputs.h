// What updsim reads before the run, all checked before anything runs or is
// written: the profile, the ROM (its size must be the profile's), the
// package (an updlaunch image carrying updengine, or an updshell image that
// carries it or finds it beside itself, with or without shell-package
// sections after it), the volume directories, the
// shell's current directory, the folders the outputs go to, that no
// output is one of the inputs or another output, and the rehearsal
// options with the files they name.
#pragma once
#include <string>
#include <vector>

#include "sim/bios/Profile.h"
#include "sim/uefi/MachineFacts.h"
#include "sim/uefi/Variables.h"
#include "tools/fileio/FileIo.h"
#include "tools/updsim/Options.h"

namespace updsim {

struct Inputs {
  SIM_BIOS_PROFILE Profile{};
  // The profile's facts about the machine beneath the firmware.
  hostenv::MachineFacts Machine;
  // Mapped, not copied: both are read in place for the whole run.
  fileio::MappedFile Rom;
  fileio::MappedFile Package;
  // The profile file and each base of its chain, as read.
  std::vector<std::string> ProfileFiles;
  // The --var variables, present at the start of the first boot.
  std::vector<hostenv::Variable> Variables;
};

// On failure says in *Error, in one line starting with the file it is
// about, what is wrong.
bool LoadInputs(const Options& Given, Inputs* Out, std::string* Error);

// Why Image is not an updlaunch package; empty when it is one.
std::string LauncherImageProblem(fileio::ByteView Image);
// Why Image is not an updshell image; empty when it is one. It need not
// carry the driver.
std::string ShellImageProblem(fileio::ByteView Image);

}  // namespace updsim
