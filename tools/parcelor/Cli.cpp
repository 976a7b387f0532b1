#include "tools/parcelor/Cli.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <utility>

#include "tools/parcelor/CliOptions.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/FileIo.h"
#include "tools/parcelor/Package.h"
#include "tools/parcelor/Tags.h"

namespace parcelor {
namespace {

const char kUsage[] =
    "usage:\n"
    "  parcelor engine --engine updengine.efi [--bios BIOS.bin] [--ini platform.ini]\n"
    "                  [--ec EC.bin] [--me ME.bin] [--oem-id OEM.bin]\n"
    "                  [--pfat-header HDR.bin --pfat-cert CER.bin]\n"
    "                  [--signature SIG.bin [--signature2 SIG2.bin]] -o OUT.efi\n"
    "  parcelor launcher --launcher updlaunch.efi --engine PACKED_ENGINE.efi -o OUT.efi\n"
    "  parcelor shell --shell updshell.efi --engine PACKED_ENGINE.efi -o OUT.efi\n"
    "  parcelor list FILE\n"
    "  parcelor extract FILE TAG OUT\n";

int UsageError(std::ostream& Err, const std::string& Command, const std::string& Why) {
  Err << "parcelor " << Command << ": " << Why << "\n" << kUsage;
  return kExitUsage;
}

int Failure(std::ostream& Err, const std::string& Why) {
  Err << "parcelor: " << Why << "\n";
  return kExitFailure;
}

// The output must not overwrite one of the inputs it is built from.
std::optional<std::string> InputAtOutput(const std::vector<std::string>& Inputs, const std::string& Output) {
  for (const std::string& Input : Inputs) {
    if (SameFile(Input, Output)) {
      return "the output " + Output + " is the input " + Input;
    }
  }
  return std::nullopt;
}

int Write(std::ostream& Err, const std::string& Path, const fixture::Bytes& Data) {
  std::string Error;
  return WriteFileAtomically(Path, Data.data(), Data.size(), &Error) ? kExitSuccess : Failure(Err, Error);
}

const std::vector<std::pair<std::string, std::optional<InputFile> EngineInputs::*>> kEngineOptionals = {
    {"--bios", &EngineInputs::Bios},
    {"--ini", &EngineInputs::Ini},
    {"--ec", &EngineInputs::Ec},
    {"--me", &EngineInputs::Me},
    {"--oem-id", &EngineInputs::OemId},
    {"--pfat-header", &EngineInputs::PfatHeader},
    {"--pfat-cert", &EngineInputs::PfatCertificate},
    {"--signature", &EngineInputs::Signature},
    {"--signature2", &EngineInputs::Signature2},
};

int RunEngine(const std::vector<std::string>& Args, std::ostream& Err) {
  std::vector<OptionRule> Rules = {{"--engine", true}, {"--output", true}};
  for (const auto& Optional : kEngineOptionals) {
    Rules.push_back({Optional.first, false});
  }
  OptionValues Values;
  std::string Error;
  if (!ParseOptions(Args, Rules, &Values, &Error)) {
    return UsageError(Err, "engine", Error);
  }
  if (Values.count("--pfat-header") != Values.count("--pfat-cert")) {
    return UsageError(Err, "engine", "--pfat-header and --pfat-cert go together");
  }
  if (Values.count("--signature2") != 0 && Values.count("--signature") == 0) {
    return UsageError(Err, "engine", "--signature2 needs --signature");
  }
  const std::string Output = Values["--output"];
  Values.erase("--output");
  std::vector<std::string> Paths;
  for (const auto& Value : Values) {
    Paths.push_back(Value.second);
  }
  if (const auto Clash = InputAtOutput(Paths, Output)) {
    return UsageError(Err, "engine", *Clash);
  }

  EngineInputs In;
  if (!ReadInput(Values["--engine"], &In.Engine, &Error)) {
    return Failure(Err, Error);
  }
  for (const auto& [Name, Member] : kEngineOptionals) {
    if (Values.count(Name) != 0) {
      InputFile File;
      if (!ReadInput(Values[Name], &File, &Error)) {
        return Failure(Err, Error);
      }
      In.*Member = std::move(File);
    }
  }
  fixture::Bytes Packed;
  if (!PackEngine(In, &Packed, &Error)) {
    return Failure(Err, Error);
  }
  return Write(Err, Output, Packed);
}

// Packs a host application (updlaunch or updshell) with the engine it
// carries; HostOption names the application's option.
int RunHost(const std::vector<std::string>& Args, const std::string& Command, const std::string& HostOption,
            bool (*Pack)(const InputFile&, const InputFile&, fixture::Bytes*, std::string*), std::ostream& Err) {
  OptionValues Values;
  std::string Error;
  if (!ParseOptions(Args, {{HostOption, true}, {"--engine", true}, {"--output", true}}, &Values, &Error)) {
    return UsageError(Err, Command, Error);
  }
  if (const auto Clash = InputAtOutput({Values[HostOption], Values["--engine"]}, Values["--output"])) {
    return UsageError(Err, Command, *Clash);
  }
  InputFile Host;
  InputFile Engine;
  if (!ReadInput(Values[HostOption], &Host, &Error) || !ReadInput(Values["--engine"], &Engine, &Error)) {
    return Failure(Err, Error);
  }
  fixture::Bytes Packed;
  if (!Pack(Host, Engine, &Packed, &Error)) {
    return Failure(Err, Error);
  }
  return Write(Err, Values["--output"], Packed);
}

// Reads and scans File; nullopt after saying why it could not be read.
std::optional<std::pair<InputFile, ContainerScan>> Scan(const std::string& Path, std::ostream& Err) {
  InputFile File;
  std::string Error;
  if (!ReadInput(Path, &File, &Error)) {
    Failure(Err, Error);
    return std::nullopt;
  }
  ContainerScan Found = ScanContainers(File.Data.data(), File.Data.size());
  return std::make_pair(std::move(File), std::move(Found));
}

int RunList(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  if (Args.size() != 1) {
    return UsageError(Err, "list", "takes one FILE");
  }
  const auto Scanned = Scan(Args[0], Err);
  if (!Scanned) {
    return kExitFailure;
  }
  for (const fixture::ContainerInfo& Info : Scanned->second.Containers) {
    char Line[96];
    std::snprintf(Line, sizeof(Line), "0x%08zX  %s  data %" PRIu32 "  area %" PRIu32 "\n", Info.Offset,
                  Info.Tag.c_str(), Info.DataLength, Info.AreaLength);
    Out << Line;
  }
  if (!Scanned->second.Error.empty()) {
    return Failure(Err, Args[0] + ": " + Scanned->second.Error);
  }
  return kExitSuccess;
}

int RunExtract(const std::vector<std::string>& Args, std::ostream& Err) {
  if (Args.size() != 3) {
    return UsageError(Err, "extract", "takes FILE TAG OUT");
  }
  const std::string& Tag = Args[1];
  if (Tag.size() != fixture::kContainerTagSize ||
      !IsKnownTag(reinterpret_cast<const unsigned char*>(Tag.data()))) {
    return UsageError(Err, "extract", "\"" + Tag + "\" is not a container tag");
  }
  if (const auto Clash = InputAtOutput({Args[0]}, Args[2])) {
    return UsageError(Err, "extract", *Clash);
  }
  const auto Scanned = Scan(Args[0], Err);
  if (!Scanned) {
    return kExitFailure;
  }
  const auto& [File, Found] = *Scanned;
  const fixture::ContainerInfo* Info = FindContainer(Found, Tag);
  if (Info == nullptr) {
    return Failure(Err, Args[0] + ": " + (Found.Error.empty() ? "no " + Tag + " container" : Found.Error));
  }
  const auto Data = File.Data.begin() + static_cast<std::ptrdiff_t>(Info->DataOffset());
  return Write(Err, Args[2], fixture::Bytes(Data, Data + Info->DataLength));
}

}  // namespace

int RunParcelor(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  if (Args.empty()) {
    Err << kUsage;
    return kExitUsage;
  }
  const std::string& Command = Args[0];
  const std::vector<std::string> Rest(Args.begin() + 1, Args.end());
  if (Command == "--help" || Command == "-h" || Command == "help") {
    Out << kUsage;
    return kExitSuccess;
  }
  if (Command == "engine") {
    return RunEngine(Rest, Err);
  }
  if (Command == "launcher") {
    return RunHost(Rest, Command, "--launcher", PackLauncher, Err);
  }
  if (Command == "shell") {
    return RunHost(Rest, Command, "--shell", PackShell, Err);
  }
  if (Command == "list") {
    return RunList(Rest, Out, Err);
  }
  if (Command == "extract") {
    return RunExtract(Rest, Err);
  }
  Err << "parcelor: unknown command " << Command << "\n" << kUsage;
  return kExitUsage;
}

}  // namespace parcelor
