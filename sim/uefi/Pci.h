// PCI configuration space behind the PCI Root Bridge I/O protocol: devices
// by bus, device and function, each with 256 bytes. An absent function
// reads as all ones and ignores writes. The protocol's Pci and Io members
// work (Io goes to the machine's ports); the rest abort with their names.
#pragma once
#include <array>
#include <map>

#include "uefi/Protocol/PciRootBridgeIo.h"

namespace hostenv {

class MachineModel;

class PciModel {
 public:
  using ConfigSpace = std::array<UINT8, 256>;

  explicit PciModel(MachineModel& Machine);
  PciModel(const PciModel&) = delete;
  PciModel& operator=(const PciModel&) = delete;

  // A new function with its IDs set and everything else zero; the space
  // stays valid until the environment ends.
  ConfigSpace& AddDevice(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 VendorId, UINT16 DeviceId);
  // NULL when absent.
  ConfigSpace* Config(UINT8 Bus, UINT8 Device, UINT8 Function);

  EFI_STATUS ConfigAccess(bool Write, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                          VOID* Buffer);
  EFI_STATUS IoAccess(bool Write, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                      VOID* Buffer);

  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* Protocol() { return &Bridge_.Protocol; }

  struct Bridge {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL Protocol;  // first: This points here
    PciModel* Model;
  };

 private:
  MachineModel& Machine_;
  std::map<UINT32, ConfigSpace> Devices_;
  Bridge Bridge_;
};

}  // namespace hostenv
