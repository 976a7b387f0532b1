// A full disk without root: a child process whose file size limit stops
// its writes part way, the way a full disk does (write fails with EFBIG;
// the signal that would kill it is ignored).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace fileio_test {

struct LimitedRun {
  int Status = -1;      // what Body returned; -1 when the child did not exit
  std::string Message;  // what Body left in its message
};

// Runs Body in a child process that may write files of at most Limit bytes.
LimitedRun RunWithFileSizeLimit(size_t Limit, const std::function<int(std::string* Message)>& Body);

}  // namespace fileio_test
