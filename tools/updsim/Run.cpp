#include "tools/updsim/Run.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "tools/fixture/Guid.h"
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
std::string GuidText(const EFI_GUID& Guid) {
  fixture::Guid guid;
  std::memcpy(guid.Data.data(), &Guid, sizeof(Guid));
  return fixture::FormatGuid(guid);
}

// A variable's file name under --dump-vars: its name (characters other
// than letters, digits, '-', '_' and '.' as '_') and its GUID.
std::string DumpName(const hostenv::Variable& Variable) {
  std::string name;
  for (char16_t c : Variable.Name) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                       c == u'-' || c == u'_' || c == u'.';
    name.push_back(plain ? char(c) : '_');
  }
  return name + "-" + GuidText(Variable.Guid) + ".bin";
}

fileio::ByteView TextBytes(const std::string& Text) {
  return {reinterpret_cast<const UINT8*>(Text.data()), Text.size()};
}

// Each variable's data in a file of its own, and "variables.json" naming
// them with their attributes, its text kept in *Index until written.
void AddVariableDumps(const std::string& Directory, const std::vector<hostenv::Variable>& Variables,
                      std::string* Index, std::vector<OutputFile>* Outputs) {
  nlohmann::json index = nlohmann::json::array();
  for (const hostenv::Variable& variable : Variables) {
    const std::string file = DumpName(variable);
    index.push_back({{"name", VariableNameText(variable.Name)},
                     {"guid", GuidText(variable.Guid)},
                     {"attributes", variable.Attributes},
                     {"size", variable.Data.size()},
                     {"file", file}});
    Outputs->push_back({(fs::path(Directory) / file).string(), variable.Data});
  }
  *Index = index.dump(2) + "\n";
  Outputs->push_back({(fs::path(Directory) / "variables.json").string(), TextBytes(*Index)});
}

// Writes what the plan asks for from the last boot (the ROM, the map, the
// variables) and the report; false when they cannot be written.
bool WriteRunOutputs(const RunPlan& Plan, const BootOutcome& Last, const std::string& Report, std::ostream& Err) {
  std::vector<OutputFile> outputs;
  if (!Plan.Given.OutRom.empty()) {
    outputs.push_back({Plan.Given.OutRom, Last.Rom});
  }
  if (!Plan.Given.Report.empty()) {
    outputs.push_back({Plan.Given.Report, TextBytes(Report)});
  }
  if (!Plan.Given.Map.empty()) {
    outputs.push_back({Plan.Given.Map, TextBytes(Last.FlashMap)});
  }
  std::string variableIndex;
  if (!Plan.Given.DumpVars.empty()) {
    AddVariableDumps(Plan.Given.DumpVars, Last.AllVariables, &variableIndex, &outputs);
  }
  std::string error;
  if (!WriteOutputs(outputs, &error)) {
    Err << "updsim: " << error << "\n";
    return false;
  }
  return true;
}

// The run as the power cut left it: outputs written, the process ended.
void EndAtPowerCut(const RunPlan& Plan, const BootOutcome& Boot, std::ostream& Err) {
  const bool written = WriteRunOutputs(Plan, Boot, ReportJson(Boot.Report), Err);
  if (written) {
    Err << "updsim: the power went at " << Plan.Given.PowerCut->Text << "; the run ends there\n";
  }
  Plan.EndProcess(written ? 1 : 2);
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
  first.Variables = Plan.In.Variables;
  first.Rehearse = true;
  std::function<void(const BootOutcome&)> atPowerCut;
  if (Plan.EndProcess) {
    atPowerCut = [&Plan, &Err](const BootOutcome& Cut) { EndAtPowerCut(Plan, Cut, Err); };
  }
  BootOutcome boot = RunBoot(
      Plan, first, Out,
      [&Plan](hostenv::Environment& Env, SimulatedPlatform&) {
        // The flash holds its copy of the ROM and the firmware its copy of
        // the package: while the program runs, neither file's pages need
        // to stay in memory (the report reads the ROM again at the end).
        Plan.In.Rom.Forget();
        const hostenv::ImageBytes package(Plan.In.Package.data(), Plan.In.Package.size());
        return Env.StartFromShell({package, Env.MappedVolume(0), Plan.PackagePath,
                                   Plan.Given.ShellArguments, [&Plan] { Plan.In.Package.Forget(); }});
      },
      atPowerCut);
  boot.Report.DebugLog = FindDebugLog(Plan);
  if (Plan.Given.Kind == PackageKind::Shell) {
    boot.Report.Shell = ShellReport(Plan, boot.ShellDirectory);
  }
  SecondBootResult second = RunSecondBootIfDue(Plan, boot, Out, Err);

  const BootOutcome& last = second.Ran ? second.Boot : boot;
  if (!WriteRunOutputs(Plan, last, ReportJson(boot.Report, CapsuleReport(boot, second)), Err)) {
    return 2;
  }
  if (second.Ran || second.Refusal) {
    return second.Ran && second.Boot.Status == EFI_SUCCESS ? 0 : 1;
  }
  return boot.Status == EFI_SUCCESS ? 0 : 1;
}

}  // namespace updsim
