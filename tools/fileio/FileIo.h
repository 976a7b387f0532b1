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

// Reads the regular file at Path into *Out. Refuses a missing file, a
// directory or device, and a file larger than a u32 length can say.
bool ReadWholeFile(const std::string& Path, std::vector<uint8_t>* Out, std::string* Error);

struct FileToWrite {
  std::string Path;
  std::vector<uint8_t> Data;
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
