// Reading inputs whole and writing outputs all or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/parcelor/Package.h"

namespace parcelor {

// Reads the regular file at Path into *Out (its Path set to Path). Refuses
// a missing file, a directory and a file larger than a u32 length can say.
bool ReadInput(const std::string& Path, InputFile* Out, std::string* Error);

// Writes Size bytes to a temporary file beside Path and renames it into
// place only once it is complete: on any failure Path is left as it was
// (not created if it did not exist) and no temporary file remains.
bool WriteFileAtomically(const std::string& Path, const uint8_t* Data, size_t Size, std::string* Error);

// True when both paths name one existing file (also through links).
bool SameFile(const std::string& A, const std::string& B);

}  // namespace parcelor
