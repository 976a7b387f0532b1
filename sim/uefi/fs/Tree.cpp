/*
 * Maps volume places onto a host directory whose root is made canonical once, in the constructor.
 * HostPath joins on-disk names below that root. List and Find walk one host directory, keep only
 * entries that have a FAT name, and let Classify decide the type, following a link only when its
 * canonical target stays inside the root. Resolve splits a backslash path into steps and looks
 * each one up with Find. The resulting Parts hold on-disk names that HostPath later joins. Errors
 * while iterating a host directory end that iteration early instead of being reported.
 */
#include "sim/uefi/fs/Tree.h"

#include <algorithm>
#include <system_error>

#include "sim/uefi/fs/Fatal.h"
#include "sim/uefi/fs/Names.h"

namespace fs = std::filesystem;

namespace hostfs {

Tree::Tree(const fs::path& Root) {
  std::error_code Error;
  // Canonical form resolves links and ".." so that Inside can compare paths element by element; a
  // root that does not exist sets Error.
  Root_ = fs::canonical(Root, Error);
  if (Error || !fs::is_directory(Root_, Error)) {
    Fatal("volume root " + Root.string() + " is not a directory");
  }
}

fs::path Tree::HostPath(const Parts& Place) const {
  fs::path Path = Root_;
  for (const auto& Part : Place) Path /= Part;
  return Path;
}

bool Tree::Inside(const fs::path& Canonical) const {
  // The comparison is by path element: with root /a/b, the path /a/b/c is inside and /a/bc is not.
  // The root itself counts as inside.
  return std::mismatch(Root_.begin(), Root_.end(), Canonical.begin(), Canonical.end()).first == Root_.end();
}

std::optional<Entry> Tree::Classify(const fs::directory_entry& Item, std::u16string Name) const {
  // The entry starts as Outside and is returned that way for a link whose target cannot be
  // resolved or lies outside the root.
  Entry Found{Item.path().filename().string(), std::move(Name), Entry::Type::Outside};
  // The listing's own file type answers for plain files and directories;
  // only links cost a look at the host.
  std::error_code Error;
  fs::file_status Status = Item.symlink_status(Error);
  if (fs::is_symlink(Status)) {
    const fs::path Target = fs::canonical(Item.path(), Error);
    if (Error || !Inside(Target)) {
      return Found;
    }
    // For a link inside the root, the type of its target, not of the link, decides between file
    // and directory.
    Status = fs::status(Item.path(), Error);
  }
  if (fs::is_regular_file(Status)) {
    Found.Kind = Entry::Type::File;
  } else if (fs::is_directory(Status)) {
    Found.Kind = Entry::Type::Directory;
  } else {
    return std::nullopt;  // devices, sockets and pipes have no FAT form
  }
  return Found;
}

std::vector<Entry> Tree::List(const Parts& Directory) const {
  std::vector<Entry> Entries;
  std::error_code Error;
  // An iteration error ends the loop quietly and returns whatever was listed so far.
  for (fs::directory_iterator It(HostPath(Directory), Error), End; !Error && It != End; It.increment(Error)) {
    auto Name = FatNameOf(It->path().filename().string());
    if (!Name) continue;
    if (auto Found = Classify(*It, std::move(*Name))) Entries.push_back(std::move(*Found));
  }
  // Sorting by the bytes of the host name gives a listing order that does not depend on the host's
  // iteration order.
  std::sort(Entries.begin(), Entries.end(), [](const Entry& A, const Entry& B) { return A.HostName < B.HostName; });
  return Entries;
}

std::optional<Entry> Tree::Find(const Parts& Directory, const std::u16string& Name) const {
  // Only the names that match are looked at further: a lookup in a full
  // directory costs one listing, not a look at every entry.
  std::optional<Entry> Found;
  std::error_code Error;
  for (fs::directory_iterator It(HostPath(Directory), Error), End; !Error && It != End; It.increment(Error)) {
    auto Candidate = FatNameOf(It->path().filename().string());
    // Only entries whose folded name matches are classified, since classifying a link costs a
    // lookup on the host.
    if (!Candidate || !SameFatName(*Candidate, Name)) continue;
    auto Classified = Classify(*It, std::move(*Candidate));
    if (!Classified) continue;
    if (Found) {
      // Named in host-name order, whichever the listing gave first.
      const auto [First, Second] = std::minmax(Found->HostName, Classified->HostName);
      // Two matching entries, such as "a.txt" and "A.TXT", cannot both exist on FAT, so the test
      // stops.
      Fatal("host entries " + First + " and " + Second + " in " + HostPath(Directory).string() +
            " differ only in case, which FAT cannot hold");
    }
    Found = std::move(Classified);
  }
  return Found;
}

bool Tree::IsEmptyDirectory(const Parts& Directory) const {
  std::error_code Error;
  // A missing path or a failure on the host yields false.
  return fs::is_empty(HostPath(Directory), Error) && !Error;
}

UINT64 Tree::UsedBytes() const {
  UINT64 Used = 0;
  std::error_code Error;
  // Unreadable directories are skipped. The iterator does not follow directory links, and
  // symlink_status counts only real regular files, so linked content is never counted.
  for (fs::recursive_directory_iterator It(Root_, fs::directory_options::skip_permission_denied, Error), End;
       !Error && It != End; It.increment(Error)) {
    std::error_code SizeError;
    if (fs::is_regular_file(It->symlink_status(SizeError))) {
      const auto Size = It->file_size(SizeError);
      if (!SizeError) Used += Size;
    }
  }
  return Used;
}

EFI_STATUS Tree::Resolve(const Parts& Start, const std::u16string& Text, Resolved* Out) const {
  // A leading backslash starts from the root; otherwise the walk starts at Start.
  Parts Place = (!Text.empty() && Text[0] == u'\\') ? Parts{} : Start;
  std::vector<std::u16string> Steps;
  // From runs up to Text.size() inclusive, so the last piece is taken too. Empty pieces from
  // doubled or trailing backslashes are dropped, so "\A\\B\" gives the steps "A" and "B".
  for (std::size_t From = 0; From <= Text.size();) {
    std::size_t To = Text.find(u'\\', From);
    if (To == std::u16string::npos) To = Text.size();
    if (To > From) Steps.push_back(Text.substr(From, To - From));
    From = To + 1;
  }
  // This starts true, so a text with no lookup steps, such as "", "\" or ".", resolves to the
  // starting directory.
  bool IsDirectory = true;
  for (std::size_t I = 0; I < Steps.size(); ++I) {
    const bool Last = I + 1 == Steps.size();
    if (Steps[I] == u".") continue;
    if (Steps[I] == u"..") {
      if (Place.empty()) return EFI_NOT_FOUND;  // the root has no parent entry
      // The parent comes from Place itself, with no lookup on the host.
      Place.pop_back();
      continue;
    }
    const auto Found = Find(Place, Steps[I]);
    if (!Found) {
      if (!Last) return EFI_NOT_FOUND;
      *Out = Resolved{Place, false, false, Steps[I]};
      return EFI_SUCCESS;
    }
    // A link out of the volume is refused even as an intermediate step.
    if (Found->Kind == Entry::Type::Outside) return EFI_ACCESS_DENIED;
    IsDirectory = Found->Kind == Entry::Type::Directory;
    if (!Last && !IsDirectory) return EFI_NOT_FOUND;
    // The on-disk name is stored, not the caller's spelling, so HostPath later joins the real host
    // name.
    Place.push_back(Found->HostName);
  }
  *Out = Resolved{Place, true, IsDirectory, {}};
  return EFI_SUCCESS;
}

}  // namespace hostfs
