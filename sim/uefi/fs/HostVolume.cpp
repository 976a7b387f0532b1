/*
 * Implements the volume state and the HostVolume wrapper around it. Each HostVolume owns a
 * VolumeState and registers its EFI_SIMPLE_FILE_SYSTEM_PROTOCOL in a process-wide map, through
 * which OpenVolume finds the state from the This pointer. VolumeState::Open allocates a HostFile,
 * fills its protocol table with the File* functions and records it in a second map keyed by the
 * protocol's address. Checked looks up every EFI_FILE_PROTOCOL call in that map and aborts through
 * Fatal on unknown or closed handles. Release moves a handle to a bounded Closed queue instead of
 * freeing it, and the destructor takes all of the volume's entries out of both maps.
 */
#include "sim/uefi/fs/HostVolume.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "sim/uefi/fs/Fatal.h"
#include "sim/uefi/fs/Volume.h"

namespace hostfs {
namespace {

// Every handle of every live volume, so that a call through a pointer the
// volume never gave out, or one already closed, is caught by name.
std::map<const EFI_FILE_PROTOCOL*, HostFile*>& KnownHandles() {
  // A function-local static is built on first use, so no volume depends on the initialisation
  // order of other translation units. The key is the protocol address the caller holds, and the
  // value is the HostFile that contains it.
  static std::map<const EFI_FILE_PROTOCOL*, HostFile*> Handles;
  return Handles;
}

std::map<const EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*, VolumeState*>& KnownVolumes() {
  static std::map<const EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*, VolumeState*> Volumes;
  return Volumes;
}

// Release keeps at most this many closed handles. Beyond that the oldest is freed and dropped from
// KnownHandles, so a later call through it is reported as a handle no volume gave out, not as a
// closed one.
constexpr std::size_t kClosedHandlesKept = 4096;

// Compares whole parts, not characters: {"A","B"} starts with {"A"}, but {"AB"} does not. An empty
// Prefix matches every place.
bool StartsWith(const Parts& Place, const Parts& Prefix) {
  return Place.size() >= Prefix.size() && std::equal(Prefix.begin(), Prefix.end(), Place.begin());
}

EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root) {
  const auto Found = KnownVolumes().find(This);
  // An unknown This is a misuse that stops the test, while a null Root is an ordinary parameter
  // error.
  if (Found == KnownVolumes().end()) Fatal("EFI_SIMPLE_FILE_SYSTEM_PROTOCOL.OpenVolume called on an unknown volume");
  if (Root == nullptr) return EFI_INVALID_PARAMETER;
  *Root = Found->second->Open({}, true, true, -1);
  return EFI_SUCCESS;
}

}  // namespace

void Fatal(const std::string& Message) {
  std::fprintf(stderr, "host volume: %s\n", Message.c_str());
  std::fflush(stderr);
  // The flush comes before the abort, so the message reaches stderr before the process dies.
  std::abort();
}

VolumeState::VolumeState(const std::filesystem::path& Directory, VolumeKind VolumeKind, UINT8 Unit)
    : Files(Directory), Path(VolumeDevicePath(VolumeKind, Unit)), Kind(VolumeKind) {
  FileSystem.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
  FileSystem.OpenVolume = OpenVolume;
}

EFI_FILE_PROTOCOL* VolumeState::Open(Parts Place, bool IsDirectory, bool Writable, int Fd) {
  auto File = std::make_unique<HostFile>();
  // The members are initialised by position, so this order must match the member order of
  // EFI_FILE_PROTOCOL.
  File->Protocol = EFI_FILE_PROTOCOL{EFI_FILE_PROTOCOL_REVISION,
                                     FileOpen,
                                     FileClose,
                                     FileDelete,
                                     FileRead,
                                     FileWrite,
                                     FileGetPosition,
                                     FileSetPosition,
                                     FileGetInfo,
                                     FileSetInfo,
                                     FileFlush,
                                     FileOpenEx,
                                     FileReadEx,
                                     FileWriteEx,
                                     FileFlushEx};
  File->Volume = this;
  File->Place = std::move(Place);
  File->IsDirectory = IsDirectory;
  File->Writable = Writable;
  File->Fd = Fd;
  // The key is the address of Protocol inside the heap-allocated HostFile. The unique_ptr keeps
  // that address fixed when Handles grows and when the handle moves to Closed.
  KnownHandles()[&File->Protocol] = File.get();
  Handles.push_back(std::move(File));
  return &Handles.back()->Protocol;
}

void VolumeState::Release(HostFile& File) {
  if (File.Fd >= 0) close(File.Fd);
  File.Fd = -1;
  File.Closed = true;
  const auto Found =
      std::find_if(Handles.begin(), Handles.end(), [&File](const auto& Open) { return Open.get() == &File; });
  // A closed handle stays in KnownHandles with Closed set, so Checked can name it in its message
  // instead of reading freed memory.
  Closed.push_back(std::move(*Found));
  Handles.erase(Found);
  // A driver that logs line by line opens thousands of handles in one run.
  if (Closed.size() > kClosedHandlesKept) {
    KnownHandles().erase(&Closed.front()->Protocol);
    Closed.pop_front();
  }
}

EFI_STATUS VolumeState::RoomFor(UINT64 Growth) const {
  // With no limit set, or with no growth, everything fits.
  if (!Capacity || Growth == 0) return EFI_SUCCESS;
  const UINT64 Used = Files.UsedBytes();
  // The check subtracts instead of adding Used and Growth, so it cannot overflow. Used above
  // Capacity, for example after files grew on the host, counts as full. With Capacity 1000 and
  // Used 900, a Growth of 100 fits and 101 does not.
  return Used <= *Capacity && Growth <= *Capacity - Used ? EFI_SUCCESS : EFI_VOLUME_FULL;
}

void VolumeState::Moved(const Parts& From, const Parts& To) {
  for (auto& File : Handles) {
    if (!StartsWith(File->Place, From)) continue;
    Parts Place = To;
    // The tail below From is kept. With From {"DIR"} and To {"NEW"}, a handle at {"DIR","A.TXT"}
    // becomes {"NEW","A.TXT"}. Only open handles follow; closed ones keep their old place.
    Place.insert(Place.end(), File->Place.begin() + From.size(), File->Place.end());
    File->Place = std::move(Place);
  }
}

void VolumeState::Removed(const Parts& Place) {
  for (auto& File : Handles) {
    if (StartsWith(File->Place, Place)) File->Deleted = true;
  }
}

std::string VolumeState::Describe(const Parts& Place) {
  // The root shows as a single backslash. Otherwise each part gets a leading backslash, so
  // {"DIR","FILE.TXT"} gives "\DIR\FILE.TXT".
  if (Place.empty()) return "\\";
  std::string Text;
  for (const auto& Part : Place) Text += "\\" + Part;
  return Text;
}

HostFile& Checked(EFI_FILE_PROTOCOL* This, const char* Member) {
  const auto Found = KnownHandles().find(This);
  if (Found == KnownHandles().end()) {
    Fatal(std::string("EFI_FILE_PROTOCOL.") + Member + " called on a handle no volume gave out");
  }
  if (Found->second->Closed) {
    Fatal(std::string("EFI_FILE_PROTOCOL.") + Member + " called on closed handle " +
          VolumeState::Describe(Found->second->Place));
  }
  return *Found->second;
}

}  // namespace hostfs

HostVolume::HostVolume(const std::filesystem::path& Directory, VolumeKind Kind, UINT8 Unit)
    : State_(std::make_unique<hostfs::VolumeState>(Directory, Kind, Unit)) {
  hostfs::KnownVolumes()[&State_->FileSystem] = State_.get();
}

HostVolume::~HostVolume() {
  // Descriptors of handles still open are closed. Both open and closed handles leave the map, so a
  // later call through either stops the test as a handle no volume gave out; the HostFile objects
  // are freed with State_.
  for (auto& File : State_->Handles) {
    if (File->Fd >= 0) close(File->Fd);
    hostfs::KnownHandles().erase(&File->Protocol);
  }
  for (auto& File : State_->Closed) hostfs::KnownHandles().erase(&File->Protocol);
  hostfs::KnownVolumes().erase(&State_->FileSystem);
}

EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* HostVolume::FileSystem() { return &State_->FileSystem; }
EFI_DEVICE_PATH_PROTOCOL* HostVolume::DevicePath() { return State_->Path.Get(); }
VolumeKind HostVolume::Kind() const { return State_->Kind; }
const std::filesystem::path& HostVolume::Directory() const { return State_->Files.Root(); }

void HostVolume::SetReadOnly(bool ReadOnly) { State_->ReadOnly = ReadOnly; }
// The limit is stored as current usage plus Bytes, and RoomFor measures usage again on every call.
// With 5000 bytes used, SetFreeSpace(100) gives a Capacity of 5100, and shrinking files later
// frees room again.
void HostVolume::SetFreeSpace(UINT64 Bytes) { State_->Capacity = State_->Files.UsedBytes() + Bytes; }
void HostVolume::ClearFreeSpaceLimit() { State_->Capacity.reset(); }
void HostVolume::SetLabel(const std::u16string& Label) { State_->Label = Label; }

std::size_t HostVolume::OpenHandleCount() const { return State_->Handles.size(); }

std::vector<std::string> HostVolume::OpenHandlePaths() const {
  std::vector<std::string> Paths;
  for (const auto& File : State_->Handles) Paths.push_back(hostfs::VolumeState::Describe(File->Place));
  return Paths;
}
