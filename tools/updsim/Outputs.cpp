/*
 * Passes updsim's output files to fileio's all-or-nothing writer.
 */
#include "tools/updsim/Outputs.h"

namespace updsim {

bool WriteOutputs(const std::vector<OutputFile>& Files, std::string* Error) {
  return fileio::WriteFilesTogether(Files, Error);
}

}  // namespace updsim
