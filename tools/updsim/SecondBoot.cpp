/*
 * Decides, after a first boot, whether the platform would apply a capsule, and if so runs that
 * second boot. RunSecondBootIfDue takes the capsule bytes either from the copy the first boot kept
 * in memory or from the ESP file that FindEspVolume locates. It refuses the capsule when no
 * certificate is set or the signature fails. Otherwise it boots again from the first boot's ROM
 * and variables with the capsule phase on. A launcher image is started through the boot manager;
 * any other capsule goes through RunEngineCapsule. CapsuleReport turns both outcomes into the
 * report's capsule section.
 */
#include "tools/updsim/SecondBoot.h"

#include <array>
#include <filesystem>

#include "driver/core/NamedFunctionProtocol.h"
#include "sim/signing/CapsuleSignature.h"
#include "tools/fileio/FileIo.h"
#include "tools/updsim/Inputs.h"

namespace updsim {

namespace {
namespace fs = std::filesystem;

// This must name the same file as the path built in FindEspVolume, in RunSecondBootIfDue and in
// the refusal text.
const char16_t kEspCapsulePath[] = u"\\EFI\\Orvanta\\pelmoxa.bin";

// The ESP the platform takes the capsule from: the first volume holding the
// file, eMMC before SATA before USB before other disks, as the tool chose
// where to put it.
std::optional<size_t> FindEspVolume(const RunPlan& Plan) {
  // Each kind is scanned across all volumes before the next kind, so an eMMC volume listed after a
  // USB one still wins. Kinds not listed here are never chosen.
  const std::array<VolumeKind, 4> order = {VolumeKind::Emmc, VolumeKind::Sata, VolumeKind::Usb,
                                           VolumeKind::HardDisk};
  for (VolumeKind kind : order) {
    for (size_t i = 0; i < Plan.Volumes.size(); i++) {
      // An error from is_regular_file counts as the file being absent.
      std::error_code ec;
      if (Plan.Volumes[i].Kind == kind &&
          fs::is_regular_file(fs::path(Plan.Volumes[i].Directory) / "EFI" / "Orvanta" / "pelmoxa.bin", ec)) {
        return i;
      }
    }
  }
  return std::nullopt;
}

// The platform starts a driver capsule itself: loads it, runs its embedded
// update and end-of-program actions through its named functions, unloads it.
EFI_STATUS RunEngineCapsule(hostenv::Environment& Env, const std::vector<UINT8>& Capsule) {
  EFI_BOOT_SERVICES* bs = Env.BootServices();
  EFI_HANDLE image = nullptr;
  // The image is loaded from the memory buffer with the shell image as parent and no device path.
  EFI_STATUS status = bs->LoadImage(FALSE, Env.ShellImageHandle(), nullptr, (VOID*)Capsule.data(),
                                    Capsule.size(), &image);
  if (EFI_ERROR(status)) {
    return status;
  }
  status = bs->StartImage(image, nullptr, nullptr);
  if (EFI_ERROR(status)) {
    return status;
  }
  NAMED_FUNCTION_PROTOCOL* functions = nullptr;
  EFI_GUID guid = gNamedFunctionProtocolGuid;
  status = bs->LocateProtocol(&guid, nullptr, (VOID**)&functions);
  BOOLEAN updated = FALSE;
  if (!EFI_ERROR(status)) {
    // A missing UefvEdizaMain counts as not updated; EndProgram runs whenever it exists.
    auto main = (NAMED_FUNCTION_BOOLEAN)functions->GetFunction(u"UefvEdizaMain");
    auto end = (NAMED_FUNCTION_BOOLEAN)functions->GetFunction(u"EndProgram");
    updated = main != nullptr && main();
    if (end != nullptr) {
      end();
    }
  }
  // The unload runs even when the protocol lookup failed, and the lookup error then takes
  // precedence over an unload error.
  const EFI_STATUS unloaded = bs->UnloadImage(image);
  if (EFI_ERROR(status)) {
    return status;
  }
  if (EFI_ERROR(unloaded)) {
    return unloaded;
  }
  // The capsule loaded and ran, but reported no update.
  return updated ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
}  // namespace

SecondBootResult RunSecondBootIfDue(const RunPlan& Plan, const BootOutcome& First, std::ostream& Out,
                                    std::ostream& Err) {
  SecondBootResult result;
  // Due is set before the NoReboot check, so the result still shows that a reboot was due.
  result.Due = First.Capsule.has_value() && First.RebootRequested;
  if (!result.Due || Plan.Given.NoReboot) {
    return result;
  }
  std::vector<UINT8> capsule;
  std::optional<size_t> espVolume;
  // For a memory capsule espVolume stays empty, which later selects the source text and volume 0.
  if (First.Capsule->From == PendingCapsule::Source::Memory) {
    capsule = First.Capsule->Bytes;
  } else {
    espVolume = FindEspVolume(Plan);
    std::string unreadable;
    if (!espVolume) {
      result.Refusal = "no \\EFI\\Orvanta\\pelmoxa.bin on any volume";
    } else if (!fileio::ReadWholeFile(
                   (fs::path(Plan.Volumes[*espVolume].Directory) / "EFI" / "Orvanta" / "pelmoxa.bin").string(),
                   &capsule, &unreadable)) {
      result.Refusal = unreadable;
    }
  }
  std::string why;
  // Each check runs only when no earlier refusal was set, so the first reason found is the one
  // kept.
  if (!result.Refusal && Plan.Trust.Certificate == nullptr) {
    result.Refusal = "no --capsule-cert: the platform trusts no certificate";
  } else if (!result.Refusal && !signing::VerifyCapsuleSignature(Plan.Trust, capsule.data(), capsule.size(), &why)) {
    result.Refusal = "the signature does not verify: " + why;
  }
  const std::string source = espVolume ? "the ESP" : "memory";
  if (result.Refusal) {
    Err << "updsim: after the reboot the platform refused the capsule from " << source << ": " << *result.Refusal
        << "\n";
    return result;
  }
  Out << "\n[updsim: reboot; the platform applies the capsule from " << source << "]\n";
  BootSetup setup;
  // The second boot starts from the ROM and variables the first boot left.
  setup.Rom = First.Rom;
  setup.Variables = First.Variables;
  setup.CapsulePhase = true;
  // An empty problem text means the capsule is a launcher image.
  const bool launcher = LauncherImageProblem(capsule).empty();
  result.Boot = RunBoot(Plan, setup, Out, [&](hostenv::Environment& Env, SimulatedPlatform&) {
    if (!launcher) {
      return RunEngineCapsule(Env, capsule);
    }
    hostenv::BootManagerStart start;
    start.File = capsule;
    start.Volume = Env.MappedVolume(espVolume.value_or(0));
    // A memory capsule is presented as "\pelmoxa.bin" on volume 0.
    start.Path = espVolume ? std::u16string(kEspCapsulePath) : u"\\pelmoxa.bin";
    return Env.StartFromBootManager(start);
  });
  // Ran is set whatever status the second boot ended with; callers read Boot.Status for that.
  result.Ran = true;
  return result;
}

std::optional<CapsuleRunReport> CapsuleReport(const BootOutcome& First, const SecondBootResult& Second) {
  if (!First.Capsule) {
    return std::nullopt;
  }
  CapsuleRunReport report;
  // The source comes from where the first boot left the capsule, not from where the bytes were
  // read.
  report.Source = First.Capsule->From == PendingCapsule::Source::Esp ? "esp" : "memory";
  report.RebootRequested = First.RebootRequested;
  report.Applied = Second.Ran;
  report.Refusal = Second.Refusal;
  if (Second.Ran) {
    report.SecondBoot = Second.Boot.Report;
  }
  return report;
}

}  // namespace updsim
