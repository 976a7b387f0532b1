// A broken test set-up or a misuse of the volume stops the test loudly.
#pragma once
#include <string>

namespace hostfs {

[[noreturn]] void Fatal(const std::string& Message);

}  // namespace hostfs
