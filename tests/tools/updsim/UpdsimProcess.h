// updsim run as a process, as a user runs it, with its files in a scratch
// directory.
#pragma once
#include <string>
#include <vector>

#include "Scratch.h"
#include "tools/fixture/Bytes.h"

namespace updsim_test {

struct Outcome {
  int Status = -1;  // the exit status; -1 when it did not exit
  std::string Out;
  std::string Err;
};

// Runs updsim with Arguments in Dir, with TMPDIR set to TempDir when given.
Outcome RunUpdsim(const parcelor_test::ScratchDir& Dir, const std::vector<std::string>& Arguments,
                  const std::string& TempDir = "");

std::string ProfilePath(const std::string& Name);

// A 16 MiB image for legacy-16m: firmware volumes whose files hold Fill, a
// variable store and a BVDT for the platform's model, Version as its
// version.
fixture::Bytes Legacy16mImage(const std::string& Version, uint8_t Fill);

}  // namespace updsim_test
