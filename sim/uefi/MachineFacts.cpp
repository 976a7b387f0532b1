/*
 * Copies a profile's facts into the models in the order PCI registers, then port values, then
 * memory bytes. Each category simply overwrites what is already there.
 */
#include "sim/uefi/MachineFacts.h"

#include <cstring>

#include "sim/uefi/Fatal.h"
#include "sim/uefi/Machine.h"
#include "sim/uefi/Pci.h"

namespace hostenv {

void ApplyMachineFacts(const MachineFacts& Facts, MachineModel& Machine, PciModel& Pci) {
  for (const PciRegisterFact& fact : Facts.Pci) {
    // A dword offset ensures the 4-byte copy below lands entirely within one register.
    if (fact.Offset % 4 != 0) {
      Fatal("PCI fact %02X:%02X.%X: offset 0x%02X is not a dword register", fact.Bus, fact.Device, fact.Function,
            fact.Offset);
    }
    PciModel::ConfigSpace* space = Pci.Config(fact.Bus, fact.Device, fact.Function);
    if (space == nullptr) {
      // Any function the model does not have yet is added before its register is written.
      space = &Pci.AddDevice(fact.Bus, fact.Device, fact.Function, 0, 0);
    }
    // The value is copied in host byte order into the configuration bytes at that offset.
    std::memcpy(space->data() + fact.Offset, &fact.Value, sizeof(fact.Value));
  }
  for (const PortFact& fact : Facts.Ports) {
    Machine.SetPortValue(fact.Port, fact.Value);
  }
  for (const MemoryFact& fact : Facts.Memory) {
    Machine.SetPhysicalBytes(fact.Address, fact.Bytes);
  }
}

}  // namespace hostenv
