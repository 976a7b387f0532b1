/*
 * Loads input files for the host tools, either copied into a vector (ReadWholeFile) or mapped
 * read-only (MapWholeFile). Both open the path, pass the descriptor to CheckInput for the same
 * refusals, and let Descriptor close it on every return; the mapping stays usable after that
 * close. MappedFile owns at most one mapping, is moved rather than copied, and unmaps it when
 * destroyed or assigned over.
 */
#include <fcntl.h>
#include <sys/mman.h>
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

int OpenForReading(const std::string& Path) { return open(Path.c_str(), O_RDONLY | O_CLOEXEC); }

// True when File (Path opened for reading) is a regular file a u32 length
// can say; its size in *Size.
bool CheckInput(const std::string& Path, const Descriptor& File, size_t* Size, std::string* Error) {
  // A failed open leaves -1 in the Descriptor, so both callers get the open failure reported here
  // without a check of their own.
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
  // The size is widened to u64 before the comparison, so a 64-bit off_t is never narrowed first; a
  // file of exactly UINT32_MAX bytes still passes.
  if (static_cast<uint64_t>(Info.st_size) > UINT32_MAX) {
    return Fail(Error, Path, "larger than 4 GiB");
  }
  *Size = static_cast<size_t>(Info.st_size);
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& Path, std::vector<uint8_t>* Out, std::string* Error) {
  Descriptor File(OpenForReading(Path));
  size_t Size = 0;
  if (!CheckInput(Path, File, &Size, Error)) {
    return false;
  }
  std::vector<uint8_t> Data(Size);
  size_t Done = 0;
  while (Done < Data.size()) {
    const ssize_t Got = read(File.Get(), Data.data() + Done, Data.size() - Done);
    if (Got < 0 && errno == EINTR) {
      continue;
    }
    // A zero-byte read before Size is reached means the file got shorter after fstat; the partly
    // filled Data is dropped and *Out is left as it was.
    if (Got <= 0) {
      return Fail(Error, Path, Got < 0 ? "read failed: " + Reason() : "shrank while being read");
    }
    Done += static_cast<size_t>(Got);
  }
  *Out = std::move(Data);
  return true;
}

MappedFile::~MappedFile() { Unmap(); }

MappedFile::MappedFile(MappedFile&& Other) noexcept : Data_(Other.Data_), Size_(Other.Size_) {
  Other.Data_ = nullptr;
  Other.Size_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& Other) noexcept {
  // Without this check, moving a MappedFile into itself would unmap the pages and then keep the
  // dangling pointer.
  if (this != &Other) {
    Unmap();
    Data_ = Other.Data_;
    Size_ = Other.Size_;
    Other.Data_ = nullptr;
    Other.Size_ = 0;
  }
  return *this;
}

void MappedFile::Unmap() {
  if (Data_ != nullptr) {
    munmap(Data_, Size_);
    Data_ = nullptr;
    Size_ = 0;
  }
}

void MappedFile::Forget() const {
  if (Data_ != nullptr) {
    (void)madvise(Data_, Size_, MADV_DONTNEED);
  }
}

bool MapWholeFile(const std::string& Path, MappedFile* Out, std::string* Error) {
  Descriptor File(OpenForReading(Path));
  size_t Size = 0;
  if (!CheckInput(Path, File, &Size, Error)) {
    return false;
  }
  MappedFile Mapped;
  // mmap refuses a zero length, so an empty file gives a MappedFile with a null Data_ and size 0,
  // which converts to an empty ByteView.
  if (Size != 0) {
    void* Data = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, File.Get(), 0);
    if (Data == MAP_FAILED) {
      return Fail(Error, Path, "cannot map: " + Reason());
    }
    Mapped.Data_ = static_cast<uint8_t*>(Data);
    Mapped.Size_ = Size;
  }
  *Out = std::move(Mapped);
  return true;
}

}  // namespace fileio
