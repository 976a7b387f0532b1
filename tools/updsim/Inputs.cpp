#include "tools/updsim/Inputs.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "sim/bios/host/ProfileJson.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/FileIo.h"
#include "tools/parcelor/Messages.h"
#include "tools/parcelor/Tags.h"
#include "tools/pe/PeFile.h"
#include "tools/updsim/ProductKinds.h"

namespace updsim {

namespace {
using parcelor::Fail;

bool ReadWhole(const std::string& Path, std::vector<UINT8>* Out, std::string* Error) {
  parcelor::InputFile file;
  if (!parcelor::ReadInput(Path, &file, Error)) {
    return false;
  }
  *Out = std::move(file.Data);
  return true;
}

// The folder an output is renamed into must exist before the run.
bool OutputFolderExists(const std::string& Option, const std::string& Path, std::string* Error) {
  if (Path.empty()) {
    return true;
  }
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::absolute(Path, ec).parent_path();
  if (ec || !std::filesystem::is_directory(parent, ec)) {
    return Fail(Error, Path + ": the folder for " + Option + " does not exist");
  }
  if (std::filesystem::is_directory(Path, ec)) {
    return Fail(Error, Path + ": " + Option + " names a directory");
  }
  return true;
}
}  // namespace

std::string LauncherImageProblem(const std::vector<UINT8>& Image) {
  pe::Image parsed;
  std::string error;
  if (!pe::ParseImage(Image.data(), Image.size(), &parsed, &error)) {
    return "not a launcher image (" + error + ")";
  }
  if (parsed.Subsystem != EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION) {
    return "not a launcher image (not a UEFI application)";
  }
  const std::vector<UINT8>& marker = productkinds::LauncherMarker();
  if (std::search(Image.begin(), Image.end(), marker.begin(), marker.end()) == Image.end()) {
    return "not a launcher image (not updlaunch)";
  }
  const parcelor::ContainerScan scan = parcelor::ScanContainers(Image.data(), Image.size());
  if (parcelor::FindContainer(scan, parcelor::kDriverImageTag) == nullptr) {
    return "not a launcher image (it carries no " + parcelor::kDriverImageTag + " container)";
  }
  return "";
}

bool LoadInputs(const Options& Given, Inputs* Out, std::string* Error) {
  if (!simbios::LoadProfileJson(Given.Profile, &Out->Profile, Error)) {
    return false;
  }
  if (!ReadWhole(Given.Rom, &Out->Rom, Error)) {
    return false;
  }
  if (Out->Rom.size() != Out->Profile.RomSize) {
    return Fail(Error, Given.Rom + ": " + std::to_string(Out->Rom.size()) + " bytes, but the profile's ROM has " +
                           std::to_string(Out->Profile.RomSize));
  }
  if (!ReadWhole(Given.Package, &Out->Package, Error)) {
    return false;
  }
  const std::string problem = LauncherImageProblem(Out->Package);
  if (!problem.empty()) {
    return Fail(Error, Given.Package + ": " + problem);
  }
  for (const VolumeOption& volume : Given.Volumes) {
    std::error_code ec;
    if (!std::filesystem::is_directory(volume.Directory, ec)) {
      return Fail(Error, volume.Directory + ": --volume is not a directory");
    }
  }
  return OutputFolderExists("--out-rom", Given.OutRom, Error) && OutputFolderExists("--report", Given.Report, Error);
}

}  // namespace updsim
