/*
 * Helpers for tests that use host tools. RunProgram starts a program found on PATH, with this
 * process's environment, and waits for it. TempDir makes a unique directory with mkdtemp and
 * removes the whole tree when destroyed. WriteFile and ReadFile move fixture::Bytes to and from
 * disk and fail the test on errors.
 */
#include "tests/support/HostFiles.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace testsupport {

int RunProgram(const std::string& Program, const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  Argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& Arg : Args) {
    Argv.push_back(const_cast<char*>(Arg.c_str()));
  }
  // posix_spawnp needs a null-terminated argv. Its entries point into Program and Args, which
  // outlive the call.
  Argv.push_back(nullptr);
  pid_t Child = 0;
  if (posix_spawnp(&Child, Program.c_str(), nullptr, nullptr, Argv.data(), environ) != 0) {
    return -1;
  }
  int Status = 0;
  // A child killed by a signal, or a failed wait, gives -1, the same as a failed start.
  if (waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)) {
    return -1;
  }
  return WEXITSTATUS(Status);
}

TempDir::TempDir() {
  std::string Template = (std::filesystem::temp_directory_path() / "upd-test-XXXXXX").string();
  if (mkdtemp(Template.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory from " << Template;
  }
  Path_ = Template;
}

TempDir::~TempDir() {
  std::error_code Ignored;
  // The error_code overload keeps the destructor from throwing, even when mkdtemp failed and Path_
  // names no directory.
  std::filesystem::remove_all(Path_, Ignored);
}

void WriteFile(const std::string& Path, const fixture::Bytes& Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
  Out.close();
  // The stream is checked after close, so an error while flushing is caught too.
  if (!Out) {
    ADD_FAILURE() << "cannot write " << Path;
  }
}

fixture::Bytes ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    ADD_FAILURE() << "cannot read " << Path;
    return {};
  }
  return fixture::Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
