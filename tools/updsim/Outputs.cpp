#include "tools/updsim/Outputs.h"

#include <cstdio>
#include <unistd.h>

#include "tools/parcelor/FileIo.h"

namespace updsim {

bool WriteOutputs(const std::vector<OutputFile>& Files, std::string* Error) {
  std::vector<std::string> staged;
  auto dropStaged = [&staged] {
    for (const std::string& path : staged) {
      std::remove(path.c_str());
    }
  };
  for (const OutputFile& file : Files) {
    const std::string temporary = file.Path + ".updsim-" + std::to_string(getpid());
    if (!parcelor::WriteFileAtomically(temporary, file.Data.data(), file.Data.size(), Error)) {
      dropStaged();
      *Error = file.Path + ": cannot be written (" + *Error + ")";
      return false;
    }
    staged.push_back(temporary);
  }
  for (size_t i = 0; i < Files.size(); i++) {
    if (std::rename(staged[i].c_str(), Files[i].Path.c_str()) != 0) {
      dropStaged();
      *Error = Files[i].Path + ": cannot be renamed into place";
      return false;
    }
  }
  return true;
}

}  // namespace updsim
