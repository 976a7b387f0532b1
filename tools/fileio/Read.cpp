#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tools/fileio/Descriptor.h"
#include "tools/fileio/FileIo.h"

namespace fileio {
namespace {

bool Fail(std::string* Error, const std::string& Path, const std::string& Why) {
  *Error = Path + ": " + Why;
  return false;
}

std::string Reason() { return std::strerror(errno); }

}  // namespace

bool ReadWholeFile(const std::string& Path, std::vector<uint8_t>* Out, std::string* Error) {
  Descriptor File(open(Path.c_str(), O_RDONLY | O_CLOEXEC));
  if (File.Get() < 0) {
    return Fail(Error, Path, "cannot open: " + Reason());
  }
  struct stat Info;
  if (fstat(File.Get(), &Info) != 0) {
    return Fail(Error, Path, "cannot stat: " + Reason());
  }
  if (!S_ISREG(Info.st_mode)) {
    return Fail(Error, Path, "not a regular file");
  }
  if (static_cast<uint64_t>(Info.st_size) > UINT32_MAX) {
    return Fail(Error, Path, "larger than 4 GiB");
  }
  std::vector<uint8_t> Data(static_cast<size_t>(Info.st_size));
  size_t Done = 0;
  while (Done < Data.size()) {
    const ssize_t Got = read(File.Get(), Data.data() + Done, Data.size() - Done);
    if (Got < 0 && errno == EINTR) {
      continue;
    }
    if (Got <= 0) {
      return Fail(Error, Path, Got < 0 ? "read failed: " + Reason() : "shrank while being read");
    }
    Done += static_cast<size_t>(Got);
  }
  *Out = std::move(Data);
  return true;
}

}  // namespace fileio
