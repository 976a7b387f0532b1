// The handle database: handles in creation order, each with its protocol
// interfaces in installation order and who opened them. A handle lives
// while it carries at least one protocol.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "uefi/Protocol/DevicePath.h"
#include "uefi/UefiSpec.h"

namespace hostenv {

bool SameGuid(const EFI_GUID& A, const EFI_GUID& B);

class HandleDatabase {
 public:
  using Pairs = std::vector<std::pair<const EFI_GUID*, VOID*>>;

  HandleDatabase() = default;
  HandleDatabase(const HandleDatabase&) = delete;
  HandleDatabase& operator=(const HandleDatabase&) = delete;

  // The boot services, with their statuses. *Handle NULL makes a new one.
  EFI_STATUS Install(EFI_HANDLE* Handle, const EFI_GUID* Protocol, EFI_INTERFACE_TYPE Type, VOID* Interface);
  EFI_STATUS Reinstall(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* OldInterface, VOID* NewInterface);
  EFI_STATUS Uninstall(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* Interface);
  // All pairs or none.
  EFI_STATUS InstallMultiple(EFI_HANDLE* Handle, const Pairs& Interfaces);
  EFI_STATUS UninstallMultiple(EFI_HANDLE Handle, const Pairs& Interfaces);
  EFI_STATUS Open(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface, EFI_HANDLE AgentHandle,
                  EFI_HANDLE ControllerHandle, UINT32 Attributes);
  EFI_STATUS Close(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE AgentHandle,
                   EFI_HANDLE ControllerHandle);
  EFI_STATUS OpenInformation(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                             std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY>* Entries) const;
  // The GUIDs point into the database and stay valid while installed.
  EFI_STATUS ProtocolsOn(EFI_HANDLE Handle, std::vector<EFI_GUID*>* Guids) const;
  EFI_STATUS LocateDevicePath(const EFI_GUID* Protocol, EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                              EFI_HANDLE* Device) const;

  bool IsHandle(EFI_HANDLE Handle) const;
  // Whether the handle carries the protocol (its interface may be NULL).
  bool Has(EFI_HANDLE Handle, const EFI_GUID& Protocol) const;
  // The interface, or NULL when the handle is not one or lacks the protocol.
  VOID* Find(EFI_HANDLE Handle, const EFI_GUID& Protocol) const;
  // Handles carrying Protocol (every handle for NULL), in creation order.
  std::vector<EFI_HANDLE> Handles(const EFI_GUID* Protocol) const;
  // The interface installed first, over all handles; false when none is.
  bool First(const EFI_GUID& Protocol, VOID** Interface) const;
  // Takes every protocol off the handle, which then ceases to exist.
  void Destroy(EFI_HANDLE Handle);

 private:
  struct Installed {
    EFI_GUID Guid;
    VOID* Pointer;
    UINT64 Serial;
    std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Opens;
  };
  struct Record {
    std::vector<std::unique_ptr<Installed>> Interfaces;
  };

  Record* RecordOf(EFI_HANDLE Handle) const;
  Installed* FindOn(const Record& R, const EFI_GUID& Protocol) const;
  bool DevicePathTaken(const VOID* DevicePath) const;
  EFI_STATUS Remove(EFI_HANDLE Handle, const EFI_GUID& Protocol);

  std::vector<std::unique_ptr<Record>> Records_;
  UINT64 NextSerial_ = 1;
};

}  // namespace hostenv
