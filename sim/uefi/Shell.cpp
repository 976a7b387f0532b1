// Volumes, and the ways the firmware starts an application: from the
// shell, or from the boot manager.
#include <algorithm>
#include <memory>

#include "sim/uefi/Environment.h"
#include "sim/uefi/Fatal.h"
#include "sim/uefi/fs/Names.h"
#include "uefi/Protocol/ShellParameters.h"

namespace hostenv {
namespace {

// The command line as the shell passes it in LoadOptions.
std::u16string CommandLine(const std::vector<std::u16string>& Argv) {
  // Arguments joined by single spaces; an empty one or one holding a space is wrapped in double
  // quotes: {"a.efi", "x y", ""} gives a.efi "x y" "".
  std::u16string Line;
  for (const std::u16string& Argument : Argv) {
    if (!Line.empty()) {
      Line.push_back(u' ');
    }
    const bool Quote = Argument.empty() || Argument.find(u' ') != std::u16string::npos;
    Line += Quote ? u"\"" + Argument + u"\"" : Argument;
  }
  return Line;
}

}  // namespace

EFI_HANDLE Environment::AddVolume(const std::filesystem::path& Directory, VolumeKind Kind, UINT8 Unit) {
  // Unit 0 asks for the next number of that kind: with two volumes of that Kind already added, the
  // new one is unit 3.
  if (Unit == 0) {
    Unit = static_cast<UINT8>(1 + std::count_if(Volumes_.begin(), Volumes_.end(),
                                                [Kind](const auto& V) { return V.second->Kind() == Kind; }));
  }
  auto Volume = std::make_unique<HostVolume>(Directory, Kind, Unit);
  EFI_HANDLE Handle = nullptr;
  const EFI_STATUS Status =
      Handles_.InstallMultiple(&Handle, {{&gEfiDevicePathProtocolGuid, Volume->DevicePath()},
                                         {&gEfiSimpleFileSystemProtocolGuid, Volume->FileSystem()}});
  // Any install failure stops the test, so a returned handle always carries both protocols.
  if (Status != EFI_SUCCESS) {
    Fatal("AddVolume(%s): unit %u of that kind exists already", Directory.c_str(), Unit);
  }
  Volumes_.emplace_back(Handle, std::move(Volume));
  return Handle;
}

HostVolume& Environment::Volume(EFI_HANDLE Handle) {
  // Linear search over volumes in the order they were added; an unknown handle stops the test.
  for (auto& [VolumeHandle, Volume] : Volumes_) {
    if (VolumeHandle == Handle) {
      return *Volume;
    }
  }
  Fatal("Volume(%p): not a handle AddVolume returned", Handle);
}

EFI_HANDLE Environment::MappedVolume(UINTN Index) const {
  // Index N is the N-th volume added, which is how the shell's fsN mappings find a volume; out of
  // range gives NULL.
  return Index < Volumes_.size() ? Volumes_[Index].first : nullptr;
}

namespace {
// The device path LoadImage gets for a file on a volume (or alone).
DevicePathBuffer ImagePath(const HandleDatabase& Handles, EFI_HANDLE Volume, const std::u16string& Path,
                           const char* Caller) {
  if (Path.empty()) {
    Fatal("%s needs the image's path on its volume", Caller);
  }
  const auto* Device = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(
      Volume == nullptr ? nullptr : Handles.Find(Volume, gEfiDevicePathProtocolGuid));
  if (Volume != nullptr && Device == nullptr) {
    Fatal("%s: volume handle %p has no device path", Caller, Volume);
  }
  // With a volume, the file node is appended to that volume's device path; without one, the path
  // is a lone file-path node.
  return Device != nullptr ? AppendFilePath(Device, Path.c_str()) : FilePathDevicePath(Path.c_str());
}
// LoadImage's source buffer: none when the file is to be read from the
// volume. LoadImage only reads it; the boot service's type is not const.
VOID* SourceBuffer(const ImageBytes& File) { return File.empty() ? nullptr : const_cast<UINT8*>(File.Data); }
}  // namespace

EFI_STATUS Environment::StartFromShell(const ShellCommand& Command) {
  // The shell's own image is the parent and the command's path doubles as Argv[0].
  return StartFromShell(Command, ShellImageHandle(), Command.Path);
}

EFI_STATUS Environment::StartFromShell(const ShellCommand& Command, EFI_HANDLE Parent, const std::u16string& Name) {
  DevicePathBuffer Path = ImagePath(Handles_, Command.Volume, Command.Path, "StartFromShell");
  EFI_HANDLE Image = nullptr;
  // A non-empty Command.File is loaded from memory; an empty one leaves LoadImage to read the file
  // through the device path.
  EFI_STATUS Status = Images_.Load(FALSE, Parent, Path.Get(), SourceBuffer(Command.File), Command.File.Size, &Image);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Runs after a successful load and before the image starts, so a test can act on the loaded
  // image.
  if (Command.Loaded) {
    Command.Loaded();
  }

  std::vector<std::u16string> Argv{Name};
  Argv.insert(Argv.end(), Command.Arguments.begin(), Command.Arguments.end());
  std::vector<CHAR16*> Pointers;
  // Pointers refer into Argv's strings, which stay put since Argv is not resized afterwards; both
  // live only as long as this call.
  for (std::u16string& Argument : Argv) {
    Pointers.push_back(Argument.data());
  }
  EFI_SHELL_PARAMETERS_PROTOCOL Parameters{Pointers.data(), Pointers.size(), nullptr, nullptr, nullptr};
  std::u16string Options = CommandLine(Argv);
  auto* Loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(Handles_.Find(Image, gEfiLoadedImageProtocolGuid));
  Loaded->LoadOptions = Options.data();
  // Size in bytes including the terminating null: "a.efi -pr" is nine characters, so 20 bytes.
  Loaded->LoadOptionsSize = static_cast<UINT32>((Options.size() + 1) * sizeof(CHAR16));
  Handles_.Install(&Image, &gEfiShellParametersProtocolGuid, EFI_NATIVE_INTERFACE, &Parameters);

  // Enter and Leave bracket Start so EFI_SHELL_PROTOCOL is installed while the command runs; a
  // nested StartFromShell through Execute only deepens the count.
  Shell_.Enter();
  Status = Images_.Start(Image, nullptr, nullptr);
  Shell_.Leave();

  // A driver stays loaded; what pointed into this frame goes.
  if (Images_.IsLoaded(Image)) {
    Handles_.Uninstall(Image, &gEfiShellParametersProtocolGuid, &Parameters);
    Loaded->LoadOptions = nullptr;
    Loaded->LoadOptionsSize = 0;
  }
  return Status;
}

EFI_STATUS Environment::StartFromBootManager(const BootManagerStart& Start) {
  // The parent is again the shell image handle, but the boot manager may not start an image while
  // a shell command runs.
  if (Shell_.IsRunning()) {
    Fatal("StartFromBootManager while the shell runs a command: the boot manager starts images only from "
          "outside the shell");
  }
  DevicePathBuffer Path = ImagePath(Handles_, Start.Volume, Start.Path, "StartFromBootManager");
  EFI_HANDLE Image = nullptr;
  EFI_STATUS Status =
      Images_.Load(FALSE, ShellImageHandle(), Path.Get(), SourceBuffer(Start.File), Start.File.Size, &Image);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The option's data in a buffer of exactly its size, so that a read past
  // LoadOptionsSize is caught by the sanitizers.
  std::unique_ptr<UINT8[]> Options(Start.LoadOptions.empty() ? nullptr : new UINT8[Start.LoadOptions.size()]);
  std::copy(Start.LoadOptions.begin(), Start.LoadOptions.end(), Options.get());
  auto* Loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(Handles_.Find(Image, gEfiLoadedImageProtocolGuid));
  Loaded->LoadOptions = Options.get();
  Loaded->LoadOptionsSize = static_cast<UINT32>(Start.LoadOptions.size());

  Status = Images_.Start(Image, nullptr, nullptr);

  // Options is freed when this call returns, so an image still loaded has its option fields
  // cleared.
  if (Images_.IsLoaded(Image)) {
    Loaded->LoadOptions = nullptr;
    Loaded->LoadOptionsSize = 0;
  }
  return Status;
}

}  // namespace hostenv
