// Reading inputs whole and writing outputs all or nothing, with the
// packer's own input record.
#pragma once

#include <string>

#include "tools/fileio/FileIo.h"
#include "tools/parcelor/Package.h"

namespace parcelor {

// Reads the regular file at Path into *Out (its Path set to Path), as
// fileio::ReadWholeFile does.
bool ReadInput(const std::string& Path, InputFile* Out, std::string* Error);

using fileio::SameFile;
using fileio::WriteFileAtomically;

}  // namespace parcelor
