// One boot of the simulated machine: a fresh host UEFI environment, the
// simulated BIOS over the flash as the previous boot left it, the volumes,
// the variables a previous boot kept, and one program run in it. What the
// boot leaves behind is all that the next one may see.
#pragma once
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/uefi/Environment.h"
#include "sim/uefi/Variables.h"
#include "tools/updsim/Report.h"
#include "tools/updsim/Run.h"
#include "tools/updsim/SimulatedPlatform.h"

namespace updsim {

// A capsule the BIOS accepted in this boot, to be applied at the next one.
struct PendingCapsule {
  enum class Source { Memory, Esp } From = Source::Memory;
  std::vector<UINT8> Bytes;  // the copy the BIOS kept (Memory only)
};

struct BootSetup {
  // The flash at the start of the boot; the caller keeps it for as long as
  // the boot runs (the report compares with it).
  fileio::ByteView Rom;
  std::vector<hostenv::Variable> Variables;  // present at start
  bool CapsulePhase = false;                 // the BIOS applies a capsule: 15h allowed
  bool Rehearse = false;  // the plan's faults and power cut apply to this boot
};

struct BootOutcome {
  EFI_STATUS Status = EFI_SUCCESS;
  std::vector<UINT8> Rom;
  std::vector<hostenv::Variable> Variables;  // the non-volatile ones, at the end
  std::vector<hostenv::Variable> AllVariables;  // every one, at the end
  RunReport Report;
  std::optional<PendingCapsule> Capsule;
  bool RebootRequested = false;  // by the last completion request or ResetSystem
  std::u16string ShellDirectory;  // the shell's current directory at the end
  std::string FlashMap;  // the flash map (SVG) of the boot, when --map asks for one
};

// A variable's name for the report; a character beyond ASCII becomes '?'.
std::string VariableNameText(const std::u16string& Name);

// Runs Program in a boot set up as Plan and Setup say; the console goes
// to Out through the plan's view. When the power goes and AtPowerCut is
// given, the console is shown up to there and AtPowerCut gets what the
// boot left at that moment (the launcher never returned); it is meant
// not to return. Without it the program runs on against a silent BIOS.
BootOutcome RunBoot(const RunPlan& Plan, const BootSetup& Setup, std::ostream& Out,
                    const std::function<EFI_STATUS(hostenv::Environment&, SimulatedPlatform&)>& Program,
                    const std::function<void(const BootOutcome&)>& AtPowerCut = {});

}  // namespace updsim
