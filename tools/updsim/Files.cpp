/*
 * Lists each file a run reads and each file it writes, each tagged with the option that named it,
 * and refuses a command line where an output names the same file as an input or as another output.
 * InputFiles and OutputFiles each build their list, leaving out options that were not given;
 * CheckOutputsApart compares the two lists. It needs Inputs already loaded, because the profile's
 * chain of files is known only after the profile has been read.
 */
#include "tools/updsim/Files.h"

#include "tools/fileio/FileIo.h"

namespace updsim {

namespace {
// An empty Path means the option was not given, so nothing is added and nothing is compared for
// it.
void AddGiven(std::vector<NamedFile>* Files, const char* Option, const std::string& Path) {
  if (!Path.empty()) {
    Files->push_back({Option, Path});
  }
}

// This is the only pair that may name one file, because the new ROM replaces the old one only
// after the run has finished reading it.
bool MayOverwrite(const NamedFile& Output, const NamedFile& Input) {
  return Output.Option == "--out-rom" && Input.Option == "--rom";
}
}  // namespace

std::vector<NamedFile> InputFiles(const Options& Given, const Inputs& In) {
  std::vector<NamedFile> files;
  AddGiven(&files, "--rom", Given.Rom);
  AddGiven(&files, "PACKAGE.efi", Given.Package);
  for (size_t i = 0; i < In.ProfileFiles.size(); i++) {
    // ProfileFiles holds the profile itself first and then each base of its chain, so only index 0
    // is labelled "--profile".
    AddGiven(&files, i == 0 ? "--profile" : "--profile base", In.ProfileFiles[i]);
  }
  AddGiven(&files, "--capsule-cert", Given.CapsuleCert);
  for (const VariableOption& variable : Given.Variables) {
    AddGiven(&files, "--var", variable.File);
  }
  return files;
}

std::vector<NamedFile> OutputFiles(const Options& Given) {
  std::vector<NamedFile> files;
  AddGiven(&files, "--out-rom", Given.OutRom);
  AddGiven(&files, "--report", Given.Report);
  AddGiven(&files, "--map", Given.Map);
  return files;
}

bool CheckOutputsApart(const Options& Given, const Inputs& In, std::string* Error) {
  const std::vector<NamedFile> inputs = InputFiles(Given, In);
  const std::vector<NamedFile> outputs = OutputFiles(Given);
  for (size_t i = 0; i < outputs.size(); i++) {
    const NamedFile& output = outputs[i];
    for (const NamedFile& input : inputs) {
      // Each output is compared with every input, using fileio::SameFile rather than comparing the
      // path text. The first clash found is the one reported.
      if (!MayOverwrite(output, input) && fileio::SameFile(output.Path, input.Path)) {
        *Error = output.Path + ": " + output.Option + " would overwrite the " + input.Option + " file " + input.Path;
        return false;
      }
    }
    // Only earlier outputs are checked, so each pair is compared once. The message names the
    // earlier option first.
    for (size_t j = 0; j < i; j++) {
      if (fileio::SameFile(output.Path, outputs[j].Path)) {
        *Error = output.Path + ": " + outputs[j].Option + " and " + output.Option + " name one file";
        return false;
      }
    }
  }
  return true;
}

}  // namespace updsim
