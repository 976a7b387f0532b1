#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/fileio/Descriptor.h"
#include "tools/fileio/FileIo.h"

namespace fileio {
namespace {

namespace fs = std::filesystem;

std::string Reason() { return std::strerror(errno); }

struct Piece {
  const std::string* Path;
  const uint8_t* Data;
  size_t Size;
};

// One output on its way into place.
struct Staged {
  std::string Target;
  std::string Temporary;  // the new contents until renamed to Target
  std::string Backup;     // where the old file waits; empty when none is kept
  bool MovedAside = false;
  bool Replaced = false;
};

// An empty file of its own beside Target, named after it; its name in *Name.
int CreateBeside(const std::string& Target, std::string* Name, std::string* Error) {
  const fs::path Path(Target);
  const fs::path Folder = Path.has_parent_path() ? Path.parent_path() : fs::path(".");
  std::string Template = (Folder / ("." + Path.filename().string() + ".XXXXXX")).string();
  const int Fd = mkostemp(Template.data(), O_CLOEXEC);
  if (Fd < 0) {
    *Error = Target + ": cannot create a temporary file in " + Folder.string() + ": " + Reason();
    return -1;
  }
  *Name = Template;
  return Fd;
}

// Writes the new contents to a temporary file beside the target.
bool Stage(const Piece& Item, Staged* Out, std::string* Error) {
  Out->Target = *Item.Path;
  Descriptor File(CreateBeside(Out->Target, &Out->Temporary, Error));
  if (File.Get() < 0) {
    return false;
  }
  const auto Abandon = [&](const std::string& Why) {
    *Error = Out->Target + ": " + Why;
    File.Close();
    unlink(Out->Temporary.c_str());
    Out->Temporary.clear();
    return false;
  };
  size_t Done = 0;
  while (Done < Item.Size) {
    const ssize_t Put = write(File.Get(), Item.Data + Done, Item.Size - Done);
    if (Put < 0 && errno == EINTR) {
      continue;
    }
    if (Put <= 0) {
      return Abandon("write failed: " + (Put < 0 ? Reason() : std::string("nothing written")));
    }
    Done += static_cast<size_t>(Put);
  }
  // mkostemp creates the file for its owner only; an output is an ordinary file.
  const mode_t Mask = umask(0);
  umask(Mask);
  if (fchmod(File.Get(), 0666 & ~Mask) != 0 || fsync(File.Get()) != 0) {
    return Abandon("cannot finish the file: " + Reason());
  }
  if (!File.Close()) {
    return Abandon("close failed: " + Reason());
  }
  return true;
}

// A name for the old file, taken before anything is renamed so that a
// failure to make one changes nothing.
bool ReserveBackup(Staged* Item, std::string* Error) {
  struct stat Info;
  if (lstat(Item->Target.c_str(), &Info) != 0) {
    return true;  // nothing to keep
  }
  Descriptor Placeholder(CreateBeside(Item->Target, &Item->Backup, Error));
  return Placeholder.Get() >= 0;
}

// Puts the old file back at the target (or removes the new one when there
// was none). On a failure the old file stays under its temporary name, and
// *Error says where.
void PutBack(Staged* Item, std::string* Error) {
  if (!Item->MovedAside) {
    if (unlink(Item->Target.c_str()) != 0) {
      *Error += "; the new " + Item->Target + " could not be removed: " + Reason();
    }
    return;
  }
  if (rename(Item->Backup.c_str(), Item->Target.c_str()) != 0) {
    *Error += "; the old " + Item->Target + " could not be put back (" + Reason() + ") and is kept as " +
              Item->Backup;
  }
  Item->MovedAside = false;
  Item->Backup.clear();  // back in place, or kept for the user: not to be removed
}

// Removes whatever temporary file is left: staged contents not renamed,
// old files no longer needed, unused placeholders.
void Clean(const std::vector<Staged>& Items) {
  for (const Staged& Item : Items) {
    if (!Item.Replaced && !Item.Temporary.empty()) {
      unlink(Item.Temporary.c_str());
    }
    if (!Item.Backup.empty()) {
      unlink(Item.Backup.c_str());
    }
  }
}

// Moves Item's old file aside (when a name was reserved for it) and its new
// contents into place; on failure the old file is back.
bool Replace(Staged* Item, std::string* Error) {
  if (!Item->Backup.empty()) {
    if (rename(Item->Target.c_str(), Item->Backup.c_str()) == 0) {
      Item->MovedAside = true;
    } else if (errno != ENOENT) {
      *Error = Item->Target + ": cannot move the old file aside: " + Reason();
      return false;
    }
  }
  if (rename(Item->Temporary.c_str(), Item->Target.c_str()) != 0) {
    *Error = Item->Target + ": cannot replace: " + Reason();
    if (Item->MovedAside) {
      PutBack(Item, Error);
    }
    return false;
  }
  Item->Replaced = true;
  return true;
}

bool WriteTogether(const std::vector<Piece>& Pieces, std::string* Error) {
  std::vector<Staged> Items(Pieces.size());
  for (size_t I = 0; I < Pieces.size(); I++) {
    // The last rename is the only one nothing can follow, so its old file
    // need not be kept: rename replaces it in one step.
    const bool Last = I + 1 == Pieces.size();
    if (!Stage(Pieces[I], &Items[I], Error) || (!Last && !ReserveBackup(&Items[I], Error))) {
      Clean(Items);
      return false;
    }
  }
  for (size_t I = 0; I < Items.size(); I++) {
    if (!Replace(&Items[I], Error)) {
      for (size_t Done = I; Done-- > 0;) {
        PutBack(&Items[Done], Error);
      }
      Clean(Items);
      return false;
    }
  }
  Clean(Items);
  return true;
}

}  // namespace

bool WriteFilesTogether(const std::vector<FileToWrite>& Files, std::string* Error) {
  std::vector<Piece> Pieces;
  for (const FileToWrite& File : Files) {
    Pieces.push_back({&File.Path, File.Data.Data, File.Data.Size});
  }
  return WriteTogether(Pieces, Error);
}

bool WriteFileAtomically(const std::string& Path, const uint8_t* Data, size_t Size, std::string* Error) {
  return WriteTogether({{&Path, Data, Size}}, Error);
}

}  // namespace fileio
