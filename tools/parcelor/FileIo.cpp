#include "tools/parcelor/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/parcelor/Messages.h"

namespace parcelor {
namespace {

namespace fs = std::filesystem;

bool Fail(std::string* Error, const std::string& Path, const std::string& Why) {
  return parcelor::Fail(Error, Path + ": " + Why);
}

std::string SystemError() { return std::strerror(errno); }

// Closes the descriptor on every path out of a read or a write.
class Descriptor {
 public:
  explicit Descriptor(int Fd) : Fd_(Fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return Fd_; }
  bool Close() {
    const int Fd = Fd_;
    Fd_ = -1;
    return Fd < 0 || close(Fd) == 0;
  }

 private:
  int Fd_;
};

}  // namespace

bool ReadInput(const std::string& Path, InputFile* Out, std::string* Error) {
  Descriptor File(open(Path.c_str(), O_RDONLY | O_CLOEXEC));
  if (File.Get() < 0) {
    return Fail(Error, Path, "cannot open: " + SystemError());
  }
  struct stat Info;
  if (fstat(File.Get(), &Info) != 0) {
    return Fail(Error, Path, "cannot stat: " + SystemError());
  }
  if (!S_ISREG(Info.st_mode)) {
    return Fail(Error, Path, "not a regular file");
  }
  if (static_cast<uint64_t>(Info.st_size) > UINT32_MAX) {
    return Fail(Error, Path, "larger than 4 GiB");
  }
  fixture::Bytes Data(static_cast<size_t>(Info.st_size));
  size_t Done = 0;
  while (Done < Data.size()) {
    const ssize_t Got = read(File.Get(), Data.data() + Done, Data.size() - Done);
    if (Got < 0 && errno == EINTR) {
      continue;
    }
    if (Got <= 0) {
      return Fail(Error, Path, Got < 0 ? "read failed: " + SystemError() : "shrank while being read");
    }
    Done += static_cast<size_t>(Got);
  }
  Out->Path = Path;
  Out->Data = std::move(Data);
  return true;
}

bool WriteFileAtomically(const std::string& Path, const uint8_t* Data, size_t Size, std::string* Error) {
  const fs::path Target(Path);
  const fs::path Directory = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
  std::string Template = (Directory / ("." + Target.filename().string() + ".XXXXXX")).string();
  std::vector<char> Name(Template.begin(), Template.end());
  Name.push_back('\0');
  Descriptor File(mkostemp(Name.data(), O_CLOEXEC));
  if (File.Get() < 0) {
    return Fail(Error, Path,
                "cannot create a temporary file in " + Directory.string() + ": " + SystemError());
  }
  const std::string Temporary(Name.data());
  const auto Abandon = [&](const std::string& Why) {
    File.Close();
    unlink(Temporary.c_str());
    return Fail(Error, Path, Why);
  };
  size_t Done = 0;
  while (Done < Size) {
    const ssize_t Put = write(File.Get(), Data + Done, Size - Done);
    if (Put < 0 && errno == EINTR) {
      continue;
    }
    if (Put <= 0) {
      return Abandon("write failed: " + SystemError());
    }
    Done += static_cast<size_t>(Put);
  }
  // mkostemp creates the file for its owner only; an output is an ordinary file.
  const mode_t Mask = umask(0);
  umask(Mask);
  if (fchmod(File.Get(), 0666 & ~Mask) != 0 || fsync(File.Get()) != 0) {
    return Abandon("cannot finish the file: " + SystemError());
  }
  if (!File.Close()) {
    return Abandon("close failed: " + SystemError());
  }
  if (rename(Temporary.c_str(), Path.c_str()) != 0) {
    return Abandon("cannot replace: " + SystemError());
  }
  return true;
}

bool SameFile(const std::string& A, const std::string& B) {
  std::error_code Ignored;
  return fs::equivalent(A, B, Ignored);
}

}  // namespace parcelor
