/*
 * Loads and checks everything a run needs before anything runs or is written, stopping at the
 * first problem with a message that starts with the file it concerns. LoadInputs goes in a fixed
 * order. It reads the profile first, because the ROM's size is checked against it. It then maps
 * the ROM and the package and checks the package's kind. For updshell packages, it checks the
 * volumes, the current directory and where the driver comes from. Last come the rehearsal options,
 * the variables, the output folders and the clash check, which needs the profile chain read
 * earlier.
 */
#include "tools/updsim/Inputs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "sim/bios/host/ProfileJson.h"
#include "tools/fileio/FileIo.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/Messages.h"
#include "tools/parcelor/ShellPackage.h"
#include "tools/parcelor/Tags.h"
#include "tools/pe/PeFile.h"
#include "tools/updsim/Files.h"
#include "tools/updsim/ProductKinds.h"
#include "tools/updsim/Rehearsal.h"
#include "tools/updsim/Run.h"
#include "tools/updsim/ShellQuery.h"
#include "sim/uefi/fs/Names.h"

namespace updsim {

namespace {
using parcelor::Fail;

// The folder an output is renamed into must exist before the run.
bool OutputFolderExists(const std::string& Option, const std::string& Path, std::string* Error) {
  std::error_code ec;
  // A relative path is made absolute first, so that a bare file name is checked against the
  // current directory's folder.
  const std::filesystem::path parent = std::filesystem::absolute(Path, ec).parent_path();
  if (ec || !std::filesystem::is_directory(parent, ec)) {
    return Fail(Error, Path + ": the folder for " + Option + " does not exist");
  }
  // An output that names an existing directory is refused here, before the run.
  if (std::filesystem::is_directory(Path, ec)) {
    return Fail(Error, Path + ": " + Option + " names a directory");
  }
  return true;
}
}  // namespace

namespace {
// Why Image is not a UEFI application holding Marker; empty when it is one.
std::string ApplicationProblem(fileio::ByteView Image, const std::vector<UINT8>& Marker,
                               const std::string& What, const std::string& Name) {
  pe::Image parsed;
  std::string error;
  // The image must parse as PE, have the EFI application subsystem, and contain the product's
  // marker bytes somewhere. These are checked in that order, and the message names the first that
  // fails.
  if (!pe::ParseImage(Image.data(), Image.size(), &parsed, &error)) {
    return "not " + What + " (" + error + ")";
  }
  if (parsed.Subsystem != EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION) {
    return "not " + What + " (not a UEFI application)";
  }
  if (memmem(Image.data(), Image.size(), Marker.data(), Marker.size()) == nullptr) {
    return "not " + What + " (not " + Name + ")";
  }
  return "";
}

bool CarriesDriver(fileio::ByteView Image) {
  // A shell package's sections follow the containers; the images packed
  // there may hold container tags of their own.
  const parcelor::ContainerScan scan =
      parcelor::ScanContainers(Image.data(), parcelor::PackageStart(Image.data(), Image.size()));
  return parcelor::FindContainer(scan, parcelor::kDriverImageTag) != nullptr;
}

// updshell takes updengine.efi from its own directory when it carries no
// driver: then it must lie on the first volume, with the driver beside it.
bool ShellFindsDriver(const Options& Given, std::string* Error) {
  const std::string why = Given.Package + ": carries no " + parcelor::kDriverImageTag +
                          " container, and no updengine.efi lies beside it on the first --volume";
  if (Given.Volumes.empty()) {
    return Fail(Error, why);
  }
  std::error_code ec;
  // Both paths are made canonical so that links and ".." parts do not hide whether the package
  // lies inside the first volume.
  const std::filesystem::path root = std::filesystem::weakly_canonical(Given.Volumes.front().Directory, ec);
  const std::filesystem::path package = std::filesystem::weakly_canonical(Given.Package, ec);
  const std::filesystem::path relative = package.lexically_relative(root);
  // An empty relative path, or one starting with "..", means the package is not under the first
  // volume. The driver must also be a regular file in the package's own folder.
  if (ec || relative.empty() || *relative.begin() == ".." ||
      !std::filesystem::is_regular_file(DriverFilePath(package.parent_path().string(), u"", u"updengine.efi"), ec)) {
    return Fail(Error, why);
  }
  return true;
}

// The shell's current directory: a mapping fsN of one of the volumes, then
// a directory that exists there.
bool CheckCwd(const Options& Given, std::string* Error) {
  if (Given.Cwd.empty()) {
    return true;
  }
  const std::string shown = hostfs::Utf8(Given.Cwd);
  const size_t colon = Given.Cwd.find(u':');
  const std::u16string mapping = colon == std::u16string::npos ? u"" : Given.Cwd.substr(0, colon);
  size_t index = 0;
  // A mapping is "fs" in either case followed by one to three digits. Its size must be 3 to 5
  // characters.
  const bool numbered = mapping.size() > 2 && mapping.size() < 6 && (mapping[0] == u'f' || mapping[0] == u'F') &&
                        (mapping[1] == u's' || mapping[1] == u'S') &&
                        std::all_of(mapping.begin() + 2, mapping.end(), [](CHAR16 c) { return c >= u'0' && c <= u'9'; });
  if (numbered) {
    index = std::stoul(hostfs::Utf8(mapping.substr(2)));
  }
  // With no --volume there is one temporary volume, so only fs0: is accepted. For example, with
  // two volumes, "fs1:\tools" picks index 1 and "fs2:" is refused.
  const size_t volumes = Given.Volumes.empty() ? 1 : Given.Volumes.size();
  if (!numbered || index >= volumes) {
    return Fail(Error, "--cwd " + shown + ": names no volume (fs0: to fs" + std::to_string(volumes - 1) + ":)");
  }
  const std::u16string path = Given.Cwd.substr(colon + 1);
  if (!path.empty() && path[0] != u'\\') {
    return Fail(Error, "--cwd " + shown + ": the path after the colon must start with \\");
  }
  if (!Given.Volumes.empty() && !ExistingDirectory(Given.Volumes[index].Directory, path)) {
    return Fail(Error, "--cwd " + shown + ": no such directory on " + Given.Volumes[index].Directory);
  }
  // On the temporary volume, only a path made of backslashes, meaning its root, is accepted.
  if (Given.Volumes.empty() && path.find_first_not_of(u'\\') != std::u16string::npos) {
    return Fail(Error, "--cwd " + shown + ": the temporary volume has no directories");
  }
  return true;
}
}  // namespace

std::string LauncherImageProblem(fileio::ByteView Image) {
  // A launcher must also carry the driver itself. An updshell image need not, which is checked
  // later in LoadInputs.
  const std::string problem = ApplicationProblem(Image, productkinds::LauncherMarker(), "a launcher image", "updlaunch");
  if (!problem.empty()) {
    return problem;
  }
  if (!CarriesDriver(Image)) {
    return "not a launcher image (it carries no " + parcelor::kDriverImageTag + " container)";
  }
  return "";
}

std::string ShellImageProblem(fileio::ByteView Image) {
  return ApplicationProblem(Image, productkinds::ShellMarker(), "an updshell image", "updshell");
}

bool LoadInputs(const Options& Given, Inputs* Out, std::string* Error) {
  if (!simbios::LoadProfileJson(Given.Profile, &Out->Profile, &Out->Machine, &Out->ProfileFiles, Error)) {
    return false;
  }
  if (!fileio::MapWholeFile(Given.Rom, &Out->Rom, Error)) {
    return false;
  }
  // The ROM must be exactly the profile's size, so the run's flash addresses map one to one onto
  // the file.
  if (Out->Rom.size() != Out->Profile.RomSize) {
    return Fail(Error, Given.Rom + ": " + std::to_string(Out->Rom.size()) + " bytes, but the profile's ROM has " +
                           std::to_string(Out->Profile.RomSize));
  }
  if (!fileio::MapWholeFile(Given.Package, &Out->Package, Error)) {
    return false;
  }
  const bool shell = Given.Kind == PackageKind::Shell;
  const std::string problem = shell ? ShellImageProblem(Out->Package) : LauncherImageProblem(Out->Package);
  if (!problem.empty()) {
    return Fail(Error, Given.Package + ": " + problem);
  }
  for (const VolumeOption& volume : Given.Volumes) {
    std::error_code ec;
    if (!std::filesystem::is_directory(volume.Directory, ec)) {
      return Fail(Error, volume.Directory + ": --volume is not a directory");
    }
  }
  // The volumes are checked before this point because CheckCwd and ShellFindsDriver look inside
  // them. A shell that carries its own driver skips the lookup beside it.
  if (shell && (!CheckCwd(Given, Error) || (!CarriesDriver(Out->Package) && !ShellFindsDriver(Given, Error)))) {
    return false;
  }
  if (!CheckRehearsal(Given, Out->Profile, Error) || !LoadVariables(Given, &Out->Variables, Error)) {
    return false;
  }
  std::error_code ec;
  if (!Given.DumpVars.empty() && !std::filesystem::is_directory(Given.DumpVars, ec)) {
    return Fail(Error, Given.DumpVars + ": --dump-vars is not a directory");
  }
  for (const NamedFile& output : OutputFiles(Given)) {
    if (!OutputFolderExists(output.Option, output.Path, Error)) {
      return false;
    }
  }
  // This comes last because the input list includes Out->ProfileFiles, which is only filled once
  // the profile has been loaded.
  return CheckOutputsApart(Given, *Out, Error);
}

}  // namespace updsim
