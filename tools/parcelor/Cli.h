// parcelor's command line: engine, launcher, shell, list and extract.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace parcelor {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the operation failed; no output was written
constexpr int kExitUsage = 2;

// Runs one command; Args excludes the program name. Listings go to Out,
// messages to Err.
int RunParcelor(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err);

}  // namespace parcelor
