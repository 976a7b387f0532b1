// The host directory behind a volume, seen as a FAT tree: names matched
// without regard to case, and nothing reachable outside the root.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "uefi/UefiBaseType.h"

namespace hostfs {

// A place in the volume: the on-disk names from the root down.
using Parts = std::vector<std::string>;

struct Entry {
  // Outside: a link that leads out of the volume (or nowhere); refused.
  enum class Type { File, Directory, Outside };
  std::string HostName;
  std::u16string Name;
  Type Kind;
};

struct Resolved {
  Parts Path;  // the entry, or its parent directory when missing
  bool Exists = false;
  bool IsDirectory = false;
  std::u16string NewName;  // the missing last name
};

class Tree {
 public:
  // Root must exist and be a directory; it is canonicalised here.
  explicit Tree(const std::filesystem::path& Root);

  const std::filesystem::path& Root() const { return Root_; }
  std::filesystem::path HostPath(const Parts& Place) const;

  // Entries with a FAT name, in host-name order.
  std::vector<Entry> List(const Parts& Directory) const;
  std::optional<Entry> Find(const Parts& Directory, const std::u16string& Name) const;
  bool IsEmptyDirectory(const Parts& Directory) const;
  // Bytes held by the files of the whole volume.
  UINT64 UsedBytes() const;

  // Walks "\"-separated Text from the directory Start, or from the root when
  // Text begins with "\". A missing last name is not an error (the caller
  // may create it); a missing or non-directory step is EFI_NOT_FOUND, ".."
  // above the root too; a link out of the volume is EFI_ACCESS_DENIED.
  EFI_STATUS Resolve(const Parts& Start, const std::u16string& Text, Resolved* Out) const;

 private:
  bool Inside(const std::filesystem::path& Canonical) const;
  // The listed entry as the volume shows it; nothing for entries without
  // a FAT form.
  std::optional<Entry> Classify(const std::filesystem::directory_entry& Item, std::u16string Name) const;

  std::filesystem::path Root_;
};

}  // namespace hostfs
