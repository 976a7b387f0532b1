// Every file a run reads and every file it writes, in one place, so that an
// output never overwrites an input or another output. A new option that
// names a file adds it to one of the two lists.
#pragma once
#include <string>
#include <vector>

#include "tools/updsim/Inputs.h"
#include "tools/updsim/Options.h"

namespace updsim {

struct NamedFile {
  std::string Option;  // how the user named it: "--rom", "--report", ...
  std::string Path;
};

// The files read before the run: the ROM, the package, the profile and
// each base of its chain, the capsule certificate.
std::vector<NamedFile> InputFiles(const Options& Given, const Inputs& In);

// The files written after the run.
std::vector<NamedFile> OutputFiles(const Options& Given);

// Refuses an output that is an input (through any link) or another output.
// The one exception: --out-rom may be the --rom file, replaced by the ROM
// after the run.
bool CheckOutputsApart(const Options& Given, const Inputs& In, std::string* Error);

}  // namespace updsim
