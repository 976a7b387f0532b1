/*
 * Runs one boot of the simulated machine and gathers what it leaves. RunBoot builds a fresh
 * environment and platform from the plan and setup. It applies the rehearsal faults only when
 * asked, presets variables, volumes, the shell directory and keys, and runs the program while a
 * ConsoleWatch mirrors the console. Collect is the one place that packs the result: ROM, report,
 * optional flash map, pending capsule, reboot request and variables. It is called either from the
 * power-cut callback, with the ROM as it stands, EFI_ABORTED and Returned false, or after the
 * program returns, with the ROM taken from the platform and the program's status.
 */
#include "tools/updsim/Boot.h"

#include <memory>
#include <utility>

#include "driver/flows/Completion.h"
#include "sim/bios/handlers/SecureCapsule.h"
#include "tools/updsim/ConsoleView.h"
#include "tools/updsim/FlashMap.h"
#include "tools/updsim/ProductKinds.h"
#include "tools/updsim/Rehearsal.h"
#include "uefi/UefiSpec.h"

namespace updsim {

std::string VariableNameText(const std::u16string& Name) {
  std::string text;
  for (char16_t c : Name) {
    text.push_back(c >= 0x20 && c < 0x7F ? char(c) : '?');
  }
  return text;
}

namespace {
// What the machine is asked to do when the program is over: the action of
// the last completion request the BIOS accepted, or a reset the program
// asked the firmware for.
bool RebootRequested(const hostenv::Environment& Env, const RunReport& Report) {
  // A cold or warm reset request wins wherever it sits among the requests; other reset types do
  // not count as a reboot.
  for (const hostenv::ResetRequest& reset : Env.ResetRequests()) {
    if (reset.Type == EfiResetCold || reset.Type == EfiResetWarm) {
      return true;
    }
  }
  return Report.Completions && !Report.Completions->empty() &&
         Report.Completions->back().Action == COMPLETION_ACTION_REBOOT;
}

std::optional<PendingCapsule> CapsuleLeftBy(const SIM_BIOS& Bios) {
  const UINT8* data = nullptr;
  UINT32 length = 0;
  // A capsule held in memory is preferred over one on the ESP. An ESP capsule carries no bytes.
  if (SimBiosAcceptedCapsule(&Bios, &data, &length)) {
    PendingCapsule capsule;
    capsule.From = PendingCapsule::Source::Memory;
    capsule.Bytes.assign(data, data + length);
    return capsule;
  }
  if (SimBiosCapsuleOnEsp(&Bios)) {
    PendingCapsule capsule;
    capsule.From = PendingCapsule::Source::Esp;
    return capsule;
  }
  return std::nullopt;
}

// The block a power cut tore, for the flash map.
std::optional<RomRange> TornWrite(const SIM_BIOS& Bios) {
  const SIM_BIOS_POWER_CUT& cut = Bios.PowerCut;
  if (!cut.BlockTorn) {
    return std::nullopt;
  }
  // Size - 1 is taken first so the inclusive end cannot wrap. A block at 0xFFFF0000 of size
  // 0x10000 ends at 0xFFFFFFFF, where Address + Size would give 0.
  return RomRange{cut.TornBlock.Address, cut.TornBlock.Address + (cut.TornBlock.Size - 1)};
}

// What the boot leaves: the flash (Rom), the report, a capsule, the
// variables.
BootOutcome Collect(const RunPlan& Plan, const BootSetup& Setup, hostenv::Environment& Env,
                    const SimulatedPlatform& Platform, std::vector<UINT8> Rom, EFI_STATUS Status, bool Returned) {
  BootOutcome outcome;
  outcome.Status = Status;
  outcome.ShellDirectory = Env.Shell().CurrentDirectory();
  outcome.Rom = std::move(Rom);
  // The power cut is named in the report only for a boot that rehearses the plan.
  const std::string cutAt = Setup.Rehearse && Plan.Given.PowerCut ? Plan.Given.PowerCut->Text : "";
  // The report compares the ROM at the boot's start (Setup.Rom) with the ROM it ends with.
  outcome.Report = ReportFromBios(Platform.Bios(), Status, Setup.Rom, outcome.Rom, Platform.CallTimes(), cutAt);
  outcome.Report.LauncherReturned = Returned;
  outcome.Report.ReportBytes = Plan.Given.ReportBytes;
  if (!Plan.Given.Map.empty()) {
    outcome.FlashMap = FlashMapSvg(FlashMapOf(Platform.Bios(), Setup.Rom, outcome.Rom, TornWrite(Platform.Bios())));
  }
  outcome.Capsule = CapsuleLeftBy(Platform.Bios());
  // Must follow the report, since it reads the completions gathered there.
  outcome.RebootRequested = RebootRequested(Env, outcome.Report);
  outcome.AllVariables = Env.Variables().All();
  // Only non-volatile variables are carried forward and named in the report; AllVariables keeps
  // every one.
  for (const hostenv::Variable& variable : outcome.AllVariables) {
    if ((variable.Attributes & EFI_VARIABLE_NON_VOLATILE) != 0) {
      outcome.Variables.push_back(variable);
      outcome.Report.Variables.push_back(VariableNameText(variable.Name));
    }
  }
  return outcome;
}
}  // namespace

BootOutcome RunBoot(const RunPlan& Plan, const BootSetup& Setup, std::ostream& Out,
                    const std::function<EFI_STATUS(hostenv::Environment&, SimulatedPlatform&)>& Program,
                    const std::function<void(const BootOutcome&)>& AtPowerCut) {
  hostenv::Environment env;
  productkinds::RegisterProductKinds(env);
  SimulatedPlatform platform(env, Plan.In.Profile, Setup.Rom, Plan.Trust, Plan.In.Machine);
  platform.SetCapsulePhase(Setup.CapsulePhase);
  if (Setup.Rehearse) {
    // Faults go in before the program runs, so they apply from its first BIOS call.
    ApplyRehearsal(Plan.Given, &platform.Bios());
  }
  for (const hostenv::Variable& variable : Setup.Variables) {
    env.Variables().Preset(variable.Name, variable.Guid, variable.Attributes, variable.Data);
  }
  for (const VolumeOption& volume : Plan.Volumes) {
    env.AddVolume(volume.Directory, volume.Kind);
  }
  if (!Plan.Given.Cwd.empty()) {
    env.Shell().SetCurrentDirectory(Plan.Given.Cwd);
  }
  for (const EFI_INPUT_KEY& key : Plan.Given.Keys) {
    env.Keys().QueueKey(key.ScanCode, key.UnicodeChar);
  }

  std::unique_ptr<ScreenView> view;
  if (Plan.Terminal) {
    view = std::make_unique<TerminalView>(Out);
  } else {
    view = std::make_unique<PlainView>(Out);
  }
  EFI_STATUS status = EFI_SUCCESS;
  {
    ConsoleWatch watch(env, *view);
    if (AtPowerCut) {
      // The console is finished before collecting, so the screen shows everything up to the cut
      // when AtPowerCut takes over.
      platform.OnPowerCut([&] {
        watch.Finish();
        AtPowerCut(Collect(Plan, Setup, env, platform, platform.Rom(), EFI_ABORTED, false));
      });
    }
    status = Program(env, platform);
    watch.Finish();
    // The callback captures watch by reference, so it is cleared before watch goes out of scope.
    platform.OnPowerCut(nullptr);
  }
  // The ROM is taken after the watch has put the console protocols back.
  std::vector<UINT8> rom = platform.TakeRom();
  return Collect(Plan, Setup, env, platform, std::move(rom), status, true);
}

}  // namespace updsim
