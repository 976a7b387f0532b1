// Facts about the machine beneath the firmware that a platform profile may
// state for the host environment: PCI configuration registers, I/O port
// registers and physical memory bytes (what [MULTI_FD] conditions read).
// Real firmware has its own machine, so simbios.efi never sees them.
#pragma once
#include <vector>

#include "uefi/UefiBaseType.h"

namespace hostenv {

class MachineModel;
class PciModel;

struct PciRegisterFact {
  UINT8 Bus;
  UINT8 Device;    // 0-31
  UINT8 Function;  // 0-7
  UINT8 Offset;    // a multiple of 4
  UINT32 Value;    // the configuration dword there
};

// A port register: every read gives the low bytes of Value that its width
// takes; writes change it.
struct PortFact {
  UINT16 Port;
  UINT32 Value;
};

struct MemoryFact {
  UINT64 Address;
  std::vector<UINT8> Bytes;
};

struct MachineFacts {
  std::vector<PciRegisterFact> Pci;
  std::vector<PortFact> Ports;
  std::vector<MemoryFact> Memory;
};

// A function named only by facts is added with every other register zero.
// Memory bytes follow MachineModel::SetPhysicalBytes.
void ApplyMachineFacts(const MachineFacts& Facts, MachineModel& Machine, PciModel& Pci);

}  // namespace hostenv
