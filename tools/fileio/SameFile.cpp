#include <filesystem>

#include "tools/fileio/FileIo.h"

namespace fileio {

bool SameFile(const std::string& A, const std::string& B) {
  namespace fs = std::filesystem;
  std::error_code Ignored;
  if (fs::equivalent(A, B, Ignored)) {
    return true;
  }
  // A file yet to be written has no identity but its place: its folder's
  // real path and its name.
  std::error_code ErrorA;
  std::error_code ErrorB;
  const fs::path PlaceA = fs::weakly_canonical(fs::absolute(A, ErrorA), ErrorA);
  const fs::path PlaceB = fs::weakly_canonical(fs::absolute(B, ErrorB), ErrorB);
  return !ErrorA && !ErrorB && PlaceA == PlaceB;
}

}  // namespace fileio
