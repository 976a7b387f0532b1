/*
 * Gives each test its own temporary directory, named after the running test and the process id.
 * The directory is emptied on construction and removed on destruction. Helpers write, list, read
 * and test for files there. Write and ReadFile throw std::runtime_error when a file cannot be
 * written or opened, so a setup problem surfaces as a test error and not as a wrong comparison.
 */
#include "Scratch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace parcelor_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // current_test_info is null when no test is running, so a ScratchDir may only be built inside a
  // test.
  const testing::TestInfo* Test = testing::UnitTest::GetInstance()->current_test_info();
  std::string Name = std::string("parcelor_") + Test->test_suite_name() + "_" + Test->name() + "_" +
                     std::to_string(getpid());
  // Parameterized suite and test names contain '/', which would otherwise make nested paths.
  std::replace(Name.begin(), Name.end(), '/', '_');
  Root_ = (fs::temp_directory_path() / Name).string();
  // Clears anything left under the same name, so each test starts with an empty directory.
  fs::remove_all(Root_);
  fs::create_directories(Root_);
}

ScratchDir::~ScratchDir() {
  // Uses the error_code overload so the destructor never throws.
  std::error_code Ignored;
  fs::remove_all(Root_, Ignored);
}

std::string ScratchDir::Path(const std::string& Name) const { return (fs::path(Root_) / Name).string(); }

std::string ScratchDir::Write(const std::string& Name, const fixture::Bytes& Data) const {
  const std::string Target = Path(Name);
  std::ofstream Out(Target, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
  if (!Out) {
    throw std::runtime_error("cannot write " + Target);
  }
  return Target;
}

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> Names;
  for (const fs::directory_entry& Entry : fs::directory_iterator(Root_)) {
    Names.push_back(Entry.path().filename().string());
  }
  // directory_iterator yields entries in no set order, so sorting makes the list comparable.
  std::sort(Names.begin(), Names.end());
  return Names;
}

fixture::Bytes ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    throw std::runtime_error("cannot read " + Path);
  }
  return fixture::Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& Path) {
  std::error_code Ignored;
  // symlink_status makes a dangling symlink count as existing; an error reading the status yields
  // false.
  return fs::exists(fs::symlink_status(Path, Ignored));
}

}  // namespace parcelor_test
