// A fresh directory per test for the files the packer reads and writes.
#pragma once

#include <string>
#include <vector>

#include "tools/fixture/Bytes.h"

namespace parcelor_test {

class ScratchDir {
 public:
  ScratchDir();  // named after the running test
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string Path(const std::string& Name) const;
  // Writes a file here and returns its path.
  std::string Write(const std::string& Name, const fixture::Bytes& Data) const;
  // The names of everything in the directory, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string Root_;
};

fixture::Bytes ReadFile(const std::string& Path);
bool Exists(const std::string& Path);

}  // namespace parcelor_test
