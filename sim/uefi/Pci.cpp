/*
 * Models PCI configuration space and I/O ports behind the Root Bridge I/O protocol table. Each
 * protocol callback gets its PciModel back from This, then forwards to ConfigAccess or IoAccess.
 * This points at the Protocol member placed first in a Bridge, whose Model field the constructor
 * sets. ConfigAccess decodes bus, device, function and register from the address and copies bytes
 * to or from a 256-byte array held in a map keyed by Key. IoAccess splits a transfer into one port
 * access per element on the machine model.
 */
#include "sim/uefi/Pci.h"

#include <cstring>

#include "sim/uefi/Fatal.h"
#include "sim/uefi/Machine.h"

namespace hostenv {
namespace {

// Packs a PCI address into one map key: bus from bit 16 up, device in bits 8-15 and function in
// bits 0-7. For example, 00:1F.3 gives 0x1F03. Device is at most 31 and function at most 7, so
// distinct addresses give distinct keys.
UINT32 Key(UINT32 Bus, UINT32 Device, UINT32 Function) { return Bus << 16 | Device << 8 | Function; }

// Bytes per element for the plain widths; 0 for the FIFO and fill forms.
UINTN ElementSize(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, const char* Member) {
  switch (Width) {
    case EfiPciWidthUint8:
      return 1;
    case EfiPciWidthUint16:
      return 2;
    case EfiPciWidthUint32:
      return 4;
    default:
      // Any width below EfiPciWidthMaximum other than the three plain ones aborts. A value at or
      // past the maximum returns 0, which both access functions turn into EFI_INVALID_PARAMETER.
      if (static_cast<UINT32>(Width) < EfiPciWidthMaximum) {
        Fatal("PciRootBridgeIo.%s with width %u (64-bit, FIFO or fill) is not modelled", Member,
              static_cast<unsigned>(Width));
      }
      return 0;
  }
}

// The cast holds because Protocol is Bridge's first member, so the pointer Protocol() hands out is
// also the Bridge's address.
PciModel& ModelOf(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, const char* Member) {
  if (This == nullptr) {
    Fatal("PciRootBridgeIo.%s called with a null This", Member);
  }
  return *reinterpret_cast<PciModel::Bridge*>(This)->Model;
}

// The Pci and Io pairs differ only in the direction flag and in the member name used in abort
// messages.
EFI_STATUS EFIAPI PciRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                          UINT64 Address, UINTN Count, VOID* Buffer) {
  return ModelOf(This, "Pci.Read").ConfigAccess(false, Width, Address, Count, Buffer);
}
EFI_STATUS EFIAPI PciWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                           UINT64 Address, UINTN Count, VOID* Buffer) {
  return ModelOf(This, "Pci.Write").ConfigAccess(true, Width, Address, Count, Buffer);
}
EFI_STATUS EFIAPI IoRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                         UINT64 Address, UINTN Count, VOID* Buffer) {
  return ModelOf(This, "Io.Read").IoAccess(false, Width, Address, Count, Buffer);
}
EFI_STATUS EFIAPI IoWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                          UINT64 Address, UINTN Count, VOID* Buffer) {
  return ModelOf(This, "Io.Write").IoAccess(true, Width, Address, Count, Buffer);
}

// The remaining members reach NotImplemented in place of producing a status, which stops the run
// with the member's name.
EFI_STATUS EFIAPI MissingPollMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH, UINT64,
                                 UINT64, UINT64, UINT64, UINT64*) {
  NotImplemented("PciRootBridgeIo.PollMem");
}
EFI_STATUS EFIAPI MissingPollIo(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH, UINT64,
                                UINT64, UINT64, UINT64, UINT64*) {
  NotImplemented("PciRootBridgeIo.PollIo");
}
EFI_STATUS EFIAPI MissingMemRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH, UINT64,
                                 UINTN, VOID*) {
  NotImplemented("PciRootBridgeIo.Mem.Read");
}
EFI_STATUS EFIAPI MissingMemWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH, UINT64,
                                  UINTN, VOID*) {
  NotImplemented("PciRootBridgeIo.Mem.Write");
}
EFI_STATUS EFIAPI MissingCopyMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH, UINT64,
                                 UINT64, UINTN) {
  NotImplemented("PciRootBridgeIo.CopyMem");
}
EFI_STATUS EFIAPI MissingMap(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION, VOID*,
                             UINTN*, EFI_PHYSICAL_ADDRESS*, VOID**) {
  NotImplemented("PciRootBridgeIo.Map");
}
EFI_STATUS EFIAPI MissingUnmap(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, VOID*) { NotImplemented("PciRootBridgeIo.Unmap"); }
EFI_STATUS EFIAPI MissingAllocateBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, UINT32, UINT32, UINTN, VOID**, UINT64) {
  NotImplemented("PciRootBridgeIo.AllocateBuffer");
}
EFI_STATUS EFIAPI MissingFreeBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, UINTN, VOID*) {
  NotImplemented("PciRootBridgeIo.FreeBuffer");
}
EFI_STATUS EFIAPI MissingFlush(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*) { NotImplemented("PciRootBridgeIo.Flush"); }
EFI_STATUS EFIAPI MissingGetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, UINT64*, UINT64*) {
  NotImplemented("PciRootBridgeIo.GetAttributes");
}
EFI_STATUS EFIAPI MissingSetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, UINT64, UINT64*, UINT64*) {
  NotImplemented("PciRootBridgeIo.SetAttributes");
}
EFI_STATUS EFIAPI MissingConfiguration(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, VOID**) {
  NotImplemented("PciRootBridgeIo.Configuration");
}

}  // namespace

// The initializer follows the structure's field order: ParentHandle null, PollMem, PollIo, then
// the Mem, Io and Pci read/write pairs, and so on up to SegmentNumber 0.
PciModel::PciModel(MachineModel& Machine) : Machine_(Machine) {
  Bridge_.Protocol = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL{nullptr,
                                                     MissingPollMem,
                                                     MissingPollIo,
                                                     {MissingMemRead, MissingMemWrite},
                                                     {IoRead, IoWrite},
                                                     {PciRead, PciWrite},
                                                     MissingCopyMem,
                                                     MissingMap,
                                                     MissingUnmap,
                                                     MissingAllocateBuffer,
                                                     MissingFreeBuffer,
                                                     MissingFlush,
                                                     MissingGetAttributes,
                                                     MissingSetAttributes,
                                                     MissingConfiguration,
                                                     0};
  // ModelOf reads this pointer back, so it must name this object; copying is deleted for that
  // reason.
  Bridge_.Model = this;
}

// Calling this again for an existing address reuses its entry, wipes it to zero and writes the IDs
// again. The IDs go in with memcpy in host byte order at offsets 0 and 2.
PciModel::ConfigSpace& PciModel::AddDevice(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 VendorId,
                                           UINT16 DeviceId) {
  if (Device > 31 || Function > 7) {
    Fatal("AddDevice: %02X:%02X.%X is not a PCI address", Bus, Device, Function);
  }
  // operator[] creates the entry when it is absent. std::map keeps references to its elements
  // valid across later insertions, so the returned reference survives further AddDevice calls.
  ConfigSpace& Space = Devices_[Key(Bus, Device, Function)];
  Space.fill(0);
  std::memcpy(&Space[0], &VendorId, sizeof(VendorId));
  std::memcpy(&Space[2], &DeviceId, sizeof(DeviceId));
  return Space;
}

PciModel::ConfigSpace* PciModel::Config(UINT8 Bus, UINT8 Device, UINT8 Function) {
  auto It = Devices_.find(Key(Bus, Device, Function));
  return It == Devices_.end() ? nullptr : &It->second;
}

// The address is decoded as register in bits 0-7, function in 8-15, device in 16-23 and bus in
// 24-31. For example, 0x001F0308 gives bus 0, device 0x1F, function 3 and register 8.
EFI_STATUS PciModel::ConfigAccess(bool Write, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                  UINTN Count, VOID* Buffer) {
  const UINTN Size = ElementSize(Width, Write ? "Pci.Write" : "Pci.Read");
  const UINT32 Bus = (Address >> 24) & 0xFF;
  const UINT32 Device = (Address >> 16) & 0xFF;
  const UINT32 Function = (Address >> 8) & 0xFF;
  // A nonzero upper half selects the extended register, but the 256-byte bound below still applies
  // to it.
  const UINT64 Register = (Address >> 32) != 0 ? Address >> 32 : Address & 0xFF;
  // Count > 256 / Size is tested first, so Count * Size in the last test stays within 256 and
  // cannot overflow. A register that is not a multiple of the width, such as 0x02 at width 4,
  // fails. Two 4-byte elements at 0xFC fail because 0xFC > 256 - 8 = 248.
  if (Size == 0 || Buffer == nullptr || Device > 31 || Function > 7 || Register % Size != 0 ||
      Count > 256 / Size || Register > 256 - Count * Size) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8* Bytes = static_cast<UINT8*>(Buffer);
  ConfigSpace* Space = Config(static_cast<UINT8>(Bus), static_cast<UINT8>(Device), static_cast<UINT8>(Function));
  // Writes to an absent function are dropped but still return EFI_SUCCESS. Reads from one fill the
  // buffer with 0xFF, so its vendor ID reads as 0xFFFF.
  if (Write) {
    if (Space != nullptr) {
      std::memcpy(Space->data() + Register, Bytes, Count * Size);
    }
  } else if (Space != nullptr) {
    std::memcpy(Bytes, Space->data() + Register, Count * Size);
  } else {
    std::memset(Bytes, 0xFF, Count * Size);
  }
  return EFI_SUCCESS;
}

EFI_STATUS PciModel::IoAccess(bool Write, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                              UINTN Count, VOID* Buffer) {
  const UINTN Size = ElementSize(Width, Write ? "Io.Write" : "Io.Read");
  // These bounds keep every element inside the 64 KiB port space. At Address 0xFFFC with width 4,
  // (0x10000 - 0xFFFC) / 4 allows one element. At 0xFFFE it allows none, and a zero Count succeeds
  // without touching any port.
  if (Size == 0 || Buffer == nullptr || Address > 0xFFFF || Count > (0x10000 - Address) / Size) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8* Bytes = static_cast<UINT8*>(Buffer);
  for (UINTN I = 0; I < Count; ++I) {
    // Each element goes to the next port, Size bytes on. Value starts at zero, so the bytes memcpy
    // does not fill stay defined for narrower widths.
    const UINT16 Port = static_cast<UINT16>(Address + I * Size);
    UINT32 Value = 0;
    if (Write) {
      std::memcpy(&Value, Bytes + I * Size, Size);
      Machine_.IoWrite(Port, static_cast<UINT8>(Size), Value);
    } else {
      Value = Machine_.IoRead(Port, static_cast<UINT8>(Size));
      std::memcpy(Bytes + I * Size, &Value, Size);
    }
  }
  return EFI_SUCCESS;
}

}  // namespace hostenv
