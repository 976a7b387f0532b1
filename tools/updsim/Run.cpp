#include "tools/updsim/Run.h"

#include <filesystem>
#include <memory>

#include "tools/updsim/Boot.h"
#include "tools/updsim/SecondBoot.h"
#include "tools/updsim/Outputs.h"
#include "tools/updsim/Report.h"
#include "tools/updsim/ShellQuery.h"

namespace updsim {

namespace {
namespace fs = std::filesystem;

const char kDebugLogName[] = "Zephrun-Secure.Log";

// A host path as a path on the volume; a character UTF-8 cannot give
// becomes '?'.
std::u16string VolumePath(const std::string& Text) {
  std::u16string out = u"\\";
  for (size_t at = 0; at < Text.size();) {
    CHAR16 character = u'?';
    if (!NextUtf8Character(Text, &at, &character)) {
      at++;
    }
    out.push_back(character == u'/' ? u'\\' : character);
  }
  return out;
}

// The driver's debug log on the first volume that has one (not on the
// temporary volume, which goes away).
std::optional<std::string> FindDebugLog(const RunPlan& Plan) {
  if (Plan.TemporaryVolume) {
    return std::nullopt;
  }
  for (const VolumeOption& volume : Plan.Volumes) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(volume.Directory, ec)) {
      if (entry.is_regular_file(ec) && entry.path().filename() == kDebugLogName) {
        return fs::absolute(entry.path(), ec).string();
      }
    }
  }
  return std::nullopt;
}
// The query the arguments asked for, and for -g the file it wrote.
ShellRunReport ShellReport(const RunPlan& Plan, const std::u16string& Cwd) {
  ShellRunReport report;
  const ShellQuery query = FindShellQuery(Plan.Given.ShellArguments);
  report.Query = query.Option;
  if (query.Option != std::optional<std::string>("-g") || query.FileName.empty()) {
    return report;
  }
  report.HasQueryFile = true;
  const VolumeOption& volume = Plan.Volumes[DriverVolumeIndex(Plan.Volumes)];
  const fs::path file = DriverFilePath(volume.Directory, Cwd, query.FileName);
  std::error_code ec;
  report.QueryFileExists = fs::is_regular_file(file, ec);
  if (!Plan.TemporaryVolume) {
    report.QueryFilePath = fs::absolute(file, ec).string();
  }
  return report;
}
}  // namespace

std::u16string PathOnVolume(const std::string& Directory, const std::string& File) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(Directory, ec);
  const fs::path file = fs::weakly_canonical(File, ec);
  const fs::path relative = file.lexically_relative(root);
  if (!ec && !relative.empty() && *relative.begin() != "..") {
    return VolumePath(relative.generic_string());
  }
  return VolumePath(fs::path(File).filename().string());
}

int RunPackage(const RunPlan& Plan, std::ostream& Out, std::ostream& Err) {
  BootSetup first;
  first.Rom = Plan.In.Rom;
  BootOutcome boot = RunBoot(Plan, first, Out, [&Plan](hostenv::Environment& Env, SimulatedPlatform&) {
    return Env.StartFromShell({Plan.In.Package, Env.MappedVolume(0), Plan.PackagePath, Plan.Given.ShellArguments});
  });
  boot.Report.DebugLog = FindDebugLog(Plan);
  if (Plan.Given.Kind == PackageKind::Shell) {
    boot.Report.Shell = ShellReport(Plan, boot.ShellDirectory);
  }
  SecondBootResult second = RunSecondBootIfDue(Plan, boot, Out, Err);

  std::vector<OutputFile> outputs;
  const std::vector<UINT8>& finalRom = second.Ran ? second.Boot.Rom : boot.Rom;
  if (!Plan.Given.OutRom.empty()) {
    outputs.push_back({Plan.Given.OutRom, finalRom});
  }
  if (!Plan.Given.Report.empty()) {
    const std::string json = ReportJson(boot.Report, CapsuleReport(boot, second));
    outputs.push_back({Plan.Given.Report, std::vector<UINT8>(json.begin(), json.end())});
  }
  if (!Plan.Given.Map.empty()) {
    const std::string& map = second.Ran ? second.Boot.FlashMap : boot.FlashMap;
    outputs.push_back({Plan.Given.Map, std::vector<UINT8>(map.begin(), map.end())});
  }
  std::string error;
  if (!WriteOutputs(outputs, &error)) {
    Err << "updsim: " << error << "\n";
    return 2;
  }
  if (second.Ran || second.Refusal) {
    return second.Ran && second.Boot.Status == EFI_SUCCESS ? 0 : 1;
  }
  return boot.Status == EFI_SUCCESS ? 0 : 1;
}

}  // namespace updsim
