/*
 * Turns parcelor's command line into one of six commands or help, chosen by RunParcelor from the
 * first word. The packing commands parse their options with ParseOptions, refuse an output that
 * names one of their inputs before reading anything, read each input with ReadInput, pack, and
 * write through WriteFileAtomically, so a failure leaves the output as it was. list and extract
 * read the file once and scan its containers and package sections; extract writes the bytes of the
 * first match. Usage errors print the reason and the usage text and return kExitUsage; other
 * failures print one message and return kExitFailure.
 */
#include "tools/parcelor/Cli.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <utility>

#include "tools/parcelor/CliOptions.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/FileIo.h"
#include "tools/parcelor/Messages.h"
#include "tools/parcelor/Package.h"
#include "tools/parcelor/ShellPackage.h"
#include "tools/parcelor/ShellPackageFormat.h"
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
    "  parcelor package --shell PACKED_SHELL.efi --bios NAME=FILE [--bios NAME=FILE]...\n"
    "                   [--ini platform.ini] [--options TEXT] [--permit TEXT]\n"
    "                   [--resource NAME=FILE]... -o OUT.efi\n"
    "  parcelor list FILE\n"
    "  parcelor extract FILE TAG|image:NAME|resource:NAME OUT\n";

const std::string kBiosOption = "--bios";
const std::string kResourceOption = "--resource";

// Every usage error prints the command and its reason, followed by the whole usage text.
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

// The message from WriteFileAtomically already starts with the path, so it is printed as it
// stands.
int Write(std::ostream& Err, const std::string& Path, const fixture::Bytes& Data) {
  std::string Error;
  return WriteFileAtomically(Path, Data.data(), Data.size(), &Error) ? kExitSuccess : Failure(Err, Error);
}

// Each optional engine input: the option that names it and the EngineInputs member it is read
// into. RunEngine builds both its option rules and its reads from this one table, so an entry
// added here is accepted and read with no other change.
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
  // ParseOptions turns -o into --output, so this one required rule covers both spellings.
  std::vector<OptionRule> Rules = {{"--engine", true}, {"--output", true}};
  for (const auto& Optional : kEngineOptionals) {
    Rules.push_back({Optional.first, false});
  }
  OptionValues Values;
  std::string Error;
  if (!ParseOptions(Args, Rules, &Values, &Error)) {
    return UsageError(Err, "engine", Error);
  }
  // Each count is 0 or 1, since ParseOptions refuses a non-repeatable option given twice; unequal
  // counts mean only one of the pair was given.
  if (Values.count("--pfat-header") != Values.count("--pfat-cert")) {
    return UsageError(Err, "engine", "--pfat-header and --pfat-cert go together");
  }
  if (Values.count("--signature2") != 0 && Values.count("--signature") == 0) {
    return UsageError(Err, "engine", "--signature2 needs --signature");
  }
  // --output is removed before the paths are gathered, so every value left names an input file to
  // check against the output.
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
  // Only options that were given are read; the members for the others are not touched.
  for (const auto& [Name, Member] : kEngineOptionals) {
    if (Values.count(Name) != 0) {
      InputFile File;
      if (!ReadInput(Values[Name], &File, &Error)) {
        return Failure(Err, Error);
      }
      // The member pointer picks the field from the table: for --ec this fills In.Ec.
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
  // The || stops at the first failed read, so Error holds that read's message and the engine is
  // not read after a bad host file.
  if (!ReadInput(Values[HostOption], &Host, &Error) || !ReadInput(Values["--engine"], &Engine, &Error)) {
    return Failure(Err, Error);
  }
  fixture::Bytes Packed;
  if (!Pack(Host, Engine, &Packed, &Error)) {
    return Failure(Err, Error);
  }
  return Write(Err, Values["--output"], Packed);
}

// "NAME=FILE" of --bios and --resource, the file read.
bool ReadNamedInput(const std::string& Option, const std::string& Value, NamedInput* Out, std::string* Error) {
  // Only the first = splits: "main=bios.bin" gives name "main" and file "bios.bin", "a=b=c" gives
  // file "b=c", while "=bios.bin", "main=" and "main" are refused.
  const size_t Equals = Value.find('=');
  if (Equals == std::string::npos || Equals == 0 || Equals + 1 == Value.size()) {
    *Error = Option + " takes NAME=FILE, not \"" + Value + "\"";
    return false;
  }
  Out->Name = Value.substr(0, Equals);
  return ReadInput(Value.substr(Equals + 1), &Out->File, Error);
}

int RunPackage(const std::vector<std::string>& Args, std::ostream& Err) {
  OptionValues Values;
  RepeatedValues Repeated;
  std::string Error;
  // --bios and --resource are repeatable and go to Repeated; --bios is still required, which
  // ParseOptions checks in Repeated too.
  const std::vector<OptionRule> Rules = {{"--shell", true},   {"--bios", true, true}, {"--ini", false},
                                         {"--options", false}, {"--permit", false},   {"--resource", false, true},
                                         {"--output", true}};
  if (!ParseOptions(Args, Rules, &Values, &Error, &Repeated)) {
    return UsageError(Err, "package", Error);
  }
  std::vector<std::string> Paths = {Values["--shell"]};
  if (Values.count("--ini") != 0) {
    Paths.push_back(Values["--ini"]);
  }
  // The paths are cut after the first = without checking the form; for a value with no =, npos + 1
  // wraps to 0 and the whole value is compared, and ReadNamedInput refuses that value afterwards.
  for (const std::string* Option : {&kBiosOption, &kResourceOption}) {
    for (const std::string& Value : Repeated[*Option]) {
      Paths.push_back(Value.substr(Value.find('=') + 1));
    }
  }
  if (const auto Clash = InputAtOutput(Paths, Values["--output"])) {
    return UsageError(Err, "package", *Clash);
  }
  ShellPackageInputs In;
  In.Options = Values["--options"];
  In.Permit = Values["--permit"];
  if (!ReadInput(Values["--shell"], &In.Shell, &Error)) {
    return Failure(Err, Error);
  }
  if (Values.count("--ini") != 0) {
    In.Ini.emplace();
    if (!ReadInput(Values["--ini"], &*In.Ini, &Error)) {
      return Failure(Err, Error);
    }
  }
  // Values are read in the order given on the command line, --bios into In.Images and --resource
  // into In.Resources; the first value that cannot be read stops the command before anything is
  // packed.
  for (const auto& [Option, Into] : {std::make_pair(&kBiosOption, &In.Images), std::make_pair(&kResourceOption, &In.Resources)}) {
    for (const std::string& Value : Repeated[*Option]) {
      NamedInput Item;
      if (!ReadNamedInput(*Option, Value, &Item, &Error)) {
        return Failure(Err, Error);
      }
      Into->push_back(std::move(Item));
    }
  }
  fixture::Bytes Packed;
  if (!PackShellPackage(In, &Packed, &Error)) {
    return Failure(Err, Error);
  }
  return Write(Err, Values["--output"], Packed);
}

// Reads and scans File; nullopt after saying why it could not be read.
std::optional<std::pair<InputFile, ContainerScan>> Scan(const std::string& Path, std::ostream& Err) {
  InputFile File;
  std::string Error;
  if (!ReadInput(Path, &File, &Error)) {
    // Failure prints the message; its exit code is dropped here and the caller returns
    // kExitFailure on nullopt.
    Failure(Err, Error);
    return std::nullopt;
  }
  // Package sections follow the shell's containers; packed images may hold
  // container tags of their own.
  ContainerScan Found = ScanContainers(File.Data.data(), PackageStart(File.Data.data(), File.Data.size()));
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
  // The area holds the data and its padding: one smaller than the data
  // was not written by a packer the system's files come from.
  std::optional<std::string> AreaBelowData;
  for (const fixture::ContainerInfo& Info : Scanned->second.Containers) {
    char Line[96];
    std::snprintf(Line, sizeof(Line), "0x%08zX  %s  data %" PRIu32 "  area %" PRIu32, Info.Offset,
                  Info.Tag.c_str(), Info.DataLength, Info.AreaLength);
    Out << Line;
    if (Info.AreaLength < Info.DataLength) {
      Out << "  AREA BELOW DATA";
      // Only the first container whose area is below its data is kept for the final message;
      // value_or leaves that text in place for later ones.
      AreaBelowData = AreaBelowData.value_or("container " + Info.Tag + " at " + Hex(Info.Offset) +
                                             ": area length " + std::to_string(Info.AreaLength) +
                                             " is below its data length " + std::to_string(Info.DataLength));
    }
    Out << "\n";
  }
  const fixture::Bytes& Data = Scanned->first.Data;
  bool Damaged = false;
  // Sections are shown in file order; stable_sort keeps sections at one offset in the order the
  // scan gave them.
  std::vector<PackageSection> Sections = ScanPackageSections(Data.data(), Data.size());
  std::stable_sort(Sections.begin(), Sections.end(),
                   [](const PackageSection& A, const PackageSection& B) { return A.Offset < B.Offset; });
  for (const PackageSection& Section : Sections) {
    char Line[64];
    // For a kExtPackSignature section the Size field is printed as a count of images, not a byte
    // size.
    const bool Count = Section.Kind == kExtPackSignature;
    std::snprintf(Line, sizeof(Line), "0x%08zX  %-10s  %s %" PRIu64, Section.Offset, Section.Kind.c_str(),
                  Count ? "images" : "size", Section.Size);
    Out << Line;
    if (!Section.Name.empty()) {
      Out << "  name " << Section.Name;
    }
    if (Section.Skipped) {
      Out << "  SKIPPED: check word is not 0x55AA";
    }
    if (!Section.Problem.empty()) {
      Out << "  DOES NOT FIT: " << Section.Problem;
      Damaged = true;
    }
    Out << "\n";
  }
  // The whole listing is printed before any failure, and only the first failing check sets the
  // message: a scan error, then a section that does not fit, then an area below data, then nothing
  // found.
  if (!Scanned->second.Error.empty()) {
    return Failure(Err, Args[0] + ": " + Scanned->second.Error);
  }
  if (Damaged) {
    return Failure(Err, Args[0] + ": a package section does not fit in the file");
  }
  if (AreaBelowData) {
    return Failure(Err, Args[0] + ": " + *AreaBelowData);
  }
  if (Scanned->second.Containers.empty() && Sections.empty()) {
    return Failure(Err, Args[0] + ": no container found" +
                            (Scanned->second.IsPe ? " after the image's last section" : ""));
  }
  return kExitSuccess;
}

// "image:NAME" or "resource:NAME": the packed image or resource of that
// name, matched as the driver matches it (case ignored).
int ExtractPackaged(const std::vector<std::string>& Args, std::ostream& Err) {
  // RunExtract has already checked there are three arguments. Name is everything after the first
  // colon, so "image:a:b" looks for "a:b".
  const std::string& What = Args[1];
  const bool Image = What.rfind("image:", 0) == 0;
  const std::string Name = What.substr(What.find(':') + 1);
  if (const auto Clash = InputAtOutput({Args[0]}, Args[2])) {
    return UsageError(Err, "extract", *Clash);
  }
  InputFile File;
  std::string Error;
  if (!ReadInput(Args[0], &File, &Error)) {
    return Failure(Err, Error);
  }
  for (const PackageSection& Section : ScanPackageSections(File.Data.data(), File.Data.size())) {
    // An image matches kRomPackSignature or any kind starting with "$ROM_P"; a resource matches
    // only its own signature and only when the scan did not skip it.
    const bool Kind = Image ? (Section.Kind == kRomPackSignature || Section.Kind.rfind("$ROM_P", 0) == 0)
                            : Section.Kind == kResourceSignature && !Section.Skipped;
    if (!Kind || !SameNameIgnoringCase(Section.Name, Name)) {
      continue;
    }
    // The first match decides: when it does not fit, extraction fails instead of looking at later
    // sections of the same name.
    if (!Section.Problem.empty()) {
      return Failure(Err, Args[0] + ": " + Section.Kind + " " + Name + ": " + Section.Problem);
    }
    const auto Data = File.Data.begin() + static_cast<std::ptrdiff_t>(Section.DataOffset);
    return Write(Err, Args[2], fixture::Bytes(Data, Data + static_cast<std::ptrdiff_t>(Section.Size)));
  }
  return Failure(Err, Args[0] + ": no packed " + (Image ? "image" : "resource") + " named " + Name);
}

int RunExtract(const std::vector<std::string>& Args, std::ostream& Err) {
  if (Args.size() != 3) {
    return UsageError(Err, "extract", "takes FILE TAG OUT");
  }
  const std::string& Tag = Args[1];
  // Packaged names are handled before the tag check, which would refuse them as not being a
  // container tag.
  if (Tag.rfind("image:", 0) == 0 || Tag.rfind("resource:", 0) == 0) {
    return ExtractPackaged(Args, Err);
  }
  // The tag must be exactly kContainerTagSize bytes and known to IsKnownTag before any file is
  // opened.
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
    // With no container of that tag, the scan's error, when there is one, is reported in place of
    // the plain "no container" message.
    return Failure(Err, Args[0] + ": " + (Found.Error.empty() ? "no " + Tag + " container" : Found.Error));
  }
  const auto Data = File.Data.begin() + static_cast<std::ptrdiff_t>(Info->DataOffset());
  // The output holds only the container's data: DataLength bytes from DataOffset, without its
  // padding.
  return Write(Err, Args[2], fixture::Bytes(Data, Data + Info->DataLength));
}

}  // namespace

int RunParcelor(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  // No arguments at all is a usage error with the text on Err; asking for help prints the same
  // text on Out and succeeds.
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
  if (Command == "package") {
    return RunPackage(Rest, Err);
  }
  if (Command == "list") {
    return RunList(Rest, Out, Err);
  }
  if (Command == "extract") {
    return RunExtract(Rest, Err);
  }
  // An unknown command is a usage error, like a bad option.
  Err << "parcelor: unknown command " << Command << "\n" << kUsage;
  return kExitUsage;
}

}  // namespace parcelor
