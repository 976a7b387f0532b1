/*
 * Reads a file whole into an InputFile; *Out is written only when the read succeeds.
 */
#include "tools/parcelor/FileIo.h"

#include <utility>

namespace parcelor {

bool ReadInput(const std::string& Path, InputFile* Out, std::string* Error) {
  fixture::Bytes Data;
  if (!fileio::ReadWholeFile(Path, &Data, Error)) {
    return false;
  }
  Out->Path = Path;
  Out->Data = std::move(Data);
  return true;
}

}  // namespace parcelor
