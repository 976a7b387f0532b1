// Files the host tools read and write. Inputs are read whole and refused
// when they are not regular files; outputs are written all or nothing, so
// a failed write (a full disk, a missing folder) never leaves a fragment
// where a whole file stood. Every message starts with the file it is about
// and gives the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fileio {

// Bytes someone else holds (a vector, a mapped file), read in place.
struct ByteView {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  ByteView() = default;
  ByteView(const uint8_t* Bytes, size_t Length) : Data(Bytes), Size(Length) {}
  ByteView(const std::vector<uint8_t>& Bytes) : Data(Bytes.data()), Size(Bytes.size()) {}  // NOLINT: a view
  const uint8_t* data() const { return Data; }
  size_t size() const { return Size; }
  bool empty() const { return Size == 0; }
  const uint8_t* begin() const { return Data; }
  const uint8_t* end() const { return Data + Size; }
  uint8_t operator[](size_t Index) const { return Data[Index]; }
};

// Reads the regular file at Path into *Out. Refuses a missing file, a
// directory or device, and a file larger than a u32 length can say.
bool ReadWholeFile(const std::string& Path, std::vector<uint8_t>* Out, std::string* Error);

// A regular file mapped read-only, for inputs too large to copy: no
// zero-filled buffer, no second copy, pages read in as they are touched.
// The mapping keeps the file as it was opened even when it is replaced
// (renamed over) later; a file truncated by another program while mapped
// is not defended against.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& Other) noexcept;
  MappedFile& operator=(MappedFile&& Other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Read through a ByteView, which the mapping converts to.
  const uint8_t* data() const { return Data_; }
  size_t size() const { return Size_; }
  operator ByteView() const { return {Data_, Size_}; }  // NOLINT: a view

  // Lets the kernel take back the pages the mapping holds now; a later
  // read brings them in again from the file's cache. The bytes stay as
  // they were: it only keeps a long run from holding memory it does not
  // use at the time.
  void Forget() const;

 private:
  friend bool MapWholeFile(const std::string& Path, MappedFile* Out, std::string* Error);
  void Unmap();
  uint8_t* Data_ = nullptr;
  size_t Size_ = 0;
};

// Maps the regular file at Path, with ReadWholeFile's refusals.
bool MapWholeFile(const std::string& Path, MappedFile* Out, std::string* Error);

// The bytes stay the caller's: they must live until the write returns.
struct FileToWrite {
  std::string Path;
  ByteView Data;
};

// Writes each file to a temporary file in its own folder, then renames them
// into place in order. Either every file is replaced by its new contents or
// none is: when a later rename fails, the files the earlier ones replaced
// are put back (each old file waits under a temporary name until all
// renames are done). No temporary file remains either way.
bool WriteFilesTogether(const std::vector<FileToWrite>& Files, std::string* Error);

// One file of the above: on failure Path is as it was (not created when it
// did not exist).
bool WriteFileAtomically(const std::string& Path, const uint8_t* Data, size_t Size, std::string* Error);

// True when both paths name one file: one existing file (also through hard
// or symbolic links), or one place in the file system for a file that is
// yet to be written.
bool SameFile(const std::string& A, const std::string& B);

}  // namespace fileio
