// updsim's output files, written all or none: each to a temporary file
// beside it, then all renamed into place.
#pragma once
#include <string>
#include <vector>

#include "uefi/UefiBaseType.h"

namespace updsim {

struct OutputFile {
  std::string Path;
  std::vector<UINT8> Data;
};

// On failure no output has changed and *Error names the file.
bool WriteOutputs(const std::vector<OutputFile>& Files, std::string* Error);

}  // namespace updsim
