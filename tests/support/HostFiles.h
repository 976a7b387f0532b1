// Temporary files and external programs for tests that hand bytes to host
// tools (sbsign, sbverify) and read back what they wrote.
#pragma once
#include <string>
#include <vector>

#include "tools/fixture/Bytes.h"

namespace testsupport {

// Runs Program with Args (no shell) and returns its exit status; -1 when it
// could not be started or did not exit normally.
int RunProgram(const std::string& Program, const std::vector<std::string>& Args);

// A directory of its own under the system's temporary directory, removed
// with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& Name) const { return Path_ + "/" + Name; }

 private:
  std::string Path_;
};

void WriteFile(const std::string& Path, const fixture::Bytes& Data);
fixture::Bytes ReadFile(const std::string& Path);

}  // namespace testsupport
