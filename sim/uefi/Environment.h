// The host UEFI environment: an in-process EFI system table that behaves
// like firmware, for tests and updsim. One environment exists at a time;
// the service functions in the tables find it as the current one.
// Creating a new one gives fresh state: memory, handles, variables,
// screen, clock and machine all start over.
//
//   hostenv::Environment Env;
//   Env.RegisterImageKind("updengine", EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER, Marker, EngineEntry);
//   Env.Keys().QueueText(u"y");
//   EFI_STATUS Status = Env.StartFromShell(...);
//   EXPECT_EQ(Env.Screen().RowText(3), "...");
#pragma once
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/uefi/Acpi.h"
#include "sim/uefi/Clock.h"
#include "sim/uefi/Console.h"
#include "sim/uefi/Cpu.h"
#include "sim/uefi/Events.h"
#include "sim/uefi/Handles.h"
#include "sim/uefi/Images.h"
#include "sim/uefi/Keys.h"
#include "sim/uefi/Machine.h"
#include "sim/uefi/Memory.h"
#include "sim/uefi/Pci.h"
#include "sim/uefi/Screen.h"
#include "sim/uefi/ShellModel.h"
#include "sim/uefi/Variables.h"
#include "sim/uefi/fs/HostVolume.h"
#include "uefi/UefiSpec.h"

namespace hostenv {

// The bytes of an image file the caller holds, handed to LoadImage as its
// source buffer without a copy: they must stay valid until LoadImage has
// taken them (for the duration of the start call).
struct ImageBytes {
  const UINT8* Data = nullptr;
  UINTN Size = 0;
  ImageBytes() = default;
  ImageBytes(const UINT8* Bytes, UINTN Length) : Data(Bytes), Size(Length) {}
  ImageBytes(const std::vector<UINT8>& Bytes) : Data(Bytes.data()), Size(Bytes.size()) {}  // NOLINT: a view
  bool empty() const { return Size == 0; }
};

// An application started the way the UEFI Shell starts one.
struct ShellCommand {
  // The image file; empty to have LoadImage read it from the volume.
  ImageBytes File;
  // The volume it sits on (from AddVolume), and its path there.
  EFI_HANDLE Volume = nullptr;
  std::u16string Path;
  // Argv[1] onwards; Argv[0] is Path.
  std::vector<std::u16string> Arguments;
  // Called once LoadImage has taken File's bytes (the image then runs from
  // its own copy), so that the caller may let them go.
  std::function<void()> Loaded = nullptr;
};

// An application started by the firmware's boot manager from a boot
// option: no shell runs, no Shell Parameters protocol; LoadOptions are
// the option's data, handed over byte for byte.
struct BootManagerStart {
  ImageBytes File;  // empty to have LoadImage read it from the volume
  EFI_HANDLE Volume = nullptr;
  std::u16string Path;
  std::vector<UINT8> LoadOptions;
};

// ResetSystem is recorded and returns to its caller, so that a test can
// look at what happened afterwards; code that relies on it not returning
// runs on.
struct ResetRequest {
  EFI_RESET_TYPE Type;
  EFI_STATUS Status;
  std::vector<UINT8> Data;
};

class Environment {
 public:
  Environment();
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // The live environment; with none, aborts naming the service called.
  static Environment& Current(const char* Service);

  EFI_SYSTEM_TABLE* SystemTable() { return &SystemTable_; }
  EFI_BOOT_SERVICES* BootServices() { return &BootServices_; }
  EFI_RUNTIME_SERVICES* RuntimeServices() { return &RuntimeServices_; }

  MemoryManager& Memory() { return Memory_; }
  VirtualClock& Clock() { return Clock_; }
  EventManager& Events() { return Events_; }
  HandleDatabase& Handles() { return Handles_; }
  VariableStore& Variables() { return Variables_; }
  ScreenModel& Screen() { return Screen_; }
  KeyScript& Keys() { return Keys_; }
  AcpiModel& Acpi() { return Acpi_; }
  MachineModel& Machine() { return Machine_; }
  PciModel& Pci() { return Pci_; }
  ImageManager& Images() { return Images_; }
  ShellModel& Shell() { return Shell_; }

  // Images whose bytes hold Marker and whose subsystem is Subsystem run
  // Entry when started.
  void RegisterImageKind(const std::string& Name, UINT16 Subsystem, const std::vector<UINT8>& Marker,
                         EFI_IMAGE_ENTRY_POINT Entry) {
    Images_.RegisterImageKind(Name, Subsystem, Marker, Entry);
  }
  // The image standing for the firmware's shell: the parent image of the
  // applications a test starts.
  EFI_HANDLE ShellImageHandle() const { return Images_.ShellImage(); }

  // A volume over a host directory: a new handle with the volume's device
  // path and Simple File System protocol. Unit 0 takes the next unit of
  // that kind, so that no two volumes share a device path.
  EFI_HANDLE AddVolume(const std::filesystem::path& Directory, VolumeKind Kind, UINT8 Unit = 0);
  HostVolume& Volume(EFI_HANDLE Handle);
  // The volume the shell maps as fs<Index>: the Index-th one added (from
  // 0); NULL when there are fewer.
  EFI_HANDLE MappedVolume(UINTN Index) const;

  // LoadImage and StartImage with the shell image as parent; the image
  // gets the Shell Parameters protocol (argv) and the command line as its
  // load options for as long as it runs, and finds EFI_SHELL_PROTOCOL
  // (Shell()). Returns LoadImage's failure or what StartImage returned.
  EFI_STATUS StartFromShell(const ShellCommand& Command);
  // The same for a command the shell runs for Parent (EFI_SHELL_PROTOCOL
  // Execute), with Name, the command as typed, as Argv[0].
  EFI_STATUS StartFromShell(const ShellCommand& Command, EFI_HANDLE Parent, const std::u16string& Name);
  // LoadImage and StartImage as the boot manager does them, with the
  // shell's image standing in for the firmware as parent.
  EFI_STATUS StartFromBootManager(const BootManagerStart& Start);

  // Runtime-service records.
  const std::vector<ResetRequest>& ResetRequests() const { return Resets_; }
  void RecordReset(ResetRequest Request) { Resets_.push_back(std::move(Request)); }
  EFI_STATUS GetWakeupTime(BOOLEAN* Enabled, BOOLEAN* Pending, EFI_TIME* Time) const;
  EFI_STATUS SetWakeupTime(BOOLEAN Enable, const EFI_TIME* Time);
  UINTN WatchdogTimeout() const { return WatchdogTimeout_; }
  void SetWatchdog(UINTN Seconds) { WatchdogTimeout_ = Seconds; }

  // Adds, replaces or (Table NULL) removes a configuration table entry.
  EFI_STATUS InstallConfigurationTable(const EFI_GUID* Guid, VOID* Table);

 private:
  struct Guard {
    explicit Guard(Environment* Self);
    ~Guard();
  };

  void SealTables();
  void InstallDevices();

  Guard Guard_;
  MemoryManager Memory_;
  VirtualClock Clock_;
  EventManager Events_;
  HandleDatabase Handles_;
  VariableStore Variables_;
  ScreenModel Screen_;
  KeyScript Keys_;
  EFI_SYSTEM_TABLE SystemTable_;
  EFI_BOOT_SERVICES BootServices_;
  EFI_RUNTIME_SERVICES RuntimeServices_;
  std::vector<EFI_CONFIGURATION_TABLE> ConfigurationTable_;
  AcpiModel Acpi_;
  MachineModel Machine_;
  PciModel Pci_;
  ImageManager Images_;
  ShellModel Shell_;
  TextInDevice ConIn_;
  TextOutDevice ConOut_;
  TextOutDevice StdErr_;
  CpuDevice Cpu_;
  std::vector<UINT8> PciRootPath_;
  std::vector<std::pair<EFI_HANDLE, std::unique_ptr<HostVolume>>> Volumes_;
  std::vector<ResetRequest> Resets_;
  BOOLEAN WakeupEnabled_ = FALSE;
  EFI_TIME Wakeup_{};
  UINTN WatchdogTimeout_ = 0;
};

// The service tables' members, filled by BootServices.cpp and
// RuntimeServices.cpp.
void FillBootServices(EFI_BOOT_SERVICES* Table);
void FillRuntimeServices(EFI_RUNTIME_SERVICES* Table);

}  // namespace hostenv
