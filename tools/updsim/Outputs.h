// updsim's output files, written all or none: each to a temporary file
// beside it, then all renamed into place, the old files put back when a
// later rename fails.
#pragma once
#include <string>
#include <vector>

#include "tools/fileio/FileIo.h"

namespace updsim {

using OutputFile = fileio::FileToWrite;

// On failure no output has changed and *Error names the file and the
// system's reason.
bool WriteOutputs(const std::vector<OutputFile>& Files, std::string* Error);

}  // namespace updsim
