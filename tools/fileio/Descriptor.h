// An open file descriptor, closed on every path out of a read or a write.
#pragma once

#include <unistd.h>

namespace fileio {

class Descriptor {
 public:
  explicit Descriptor(int Fd) : Fd_(Fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return Fd_; }
  // False when close reports an error: on some file systems that is where
  // a full disk shows.
  bool Close() {
    const int Fd = Fd_;
    Fd_ = -1;
    return Fd < 0 || close(Fd) == 0;
  }

 private:
  int Fd_;
};

}  // namespace fileio
