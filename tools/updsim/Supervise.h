// The run happens in a child process: the host UEFI environment stops the
// process when the package waits for a key that --keys does not hold (or
// calls a service it does not model), and updsim must still end with a
// clear line, exit status 1 and its temporary volume removed.
#pragma once
#include <functional>

namespace updsim {

// Runs Child in a child process whose standard error the parent reads
// line by line: the environment's stop messages are put in updsim's words,
// the rest passed on. Returns the child's exit status, or 1 when it was
// stopped.
int RunSupervised(const std::function<int()>& Child);

}  // namespace updsim
