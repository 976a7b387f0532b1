// updsim's command: checks everything it reads, then runs the package in a
// supervised child process and cleans up after it.
#pragma once
#include <string>
#include <vector>

namespace updsim {

// Args are the arguments after the program name; returns the exit status.
int RunUpdsim(const std::vector<std::string>& Args);

}  // namespace updsim
