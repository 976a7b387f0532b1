// Appends payload containers to a built IA-32 PE32 image so that the UEFI
// loader maps them: they follow the raw data of the last section, which is
// enlarged (VirtualSize and SizeOfRawData) to cover them, and SizeOfImage
// grows with it. Containers already present stay; new ones go after them.
#pragma once

#include <string>
#include <vector>

#include "tools/fixture/Bytes.h"
#include "tools/pe/PeFile.h"

namespace parcelor {

struct Payload {
  std::string Tag;  // 16 characters
  const fixture::Bytes* Data;
};

// Checks that Image can carry containers: a PE32 image for IA-32 without a
// certificate table, whose last section is last in the table, the address
// space and the file (nothing after its raw data), lies at a file offset
// equal to its RVA and has no zero-filled tail. Fills *Parsed on success.
bool CheckGrowable(const fixture::Bytes& Image, pe::Image* Parsed, std::string* Error);

// Appends one container per payload, in order. On failure Image is
// unchanged and *Error says why.
bool AppendContainers(fixture::Bytes& Image, const std::vector<Payload>& Payloads, std::string* Error);

}  // namespace parcelor
