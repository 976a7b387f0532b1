// Finds the containers of a file the way the system does: a header is
// looked for at every 32-byte boundary from the start of a PE image's last
// section (from the start of any other file), and the search resumes after
// the data of each container found, so tag bytes inside a payload are never
// taken for a header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fixture/Container.h"

namespace parcelor {

struct ContainerScan {
  bool IsPe = false;                               // a PE32 image, scanned from its last section
  size_t Start = 0;                                // where the scan began
  std::vector<fixture::ContainerInfo> Containers;  // each wholly inside the file
  // Empty when the scan reached the end of the file; otherwise why it
  // stopped at a container whose lengths run past the end.
  std::string Error;
};

ContainerScan ScanContainers(const uint8_t* Data, size_t Size);

// The first container of Scan with Tag, or nullptr.
const fixture::ContainerInfo* FindContainer(const ContainerScan& Scan, const std::string& Tag);

}  // namespace parcelor
