// Device paths of the host environment's volumes, and the file-path nodes
// that LoadImage takes, each held in its own heap buffer.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "uefi/Protocol/DevicePath.h"

// Where a volume sits:
//   Usb      PciRoot(0x0)/Pci(0x14,0x0)/USB(Unit,0x0)/HD(1,MBR,...)
//   Sata     PciRoot(0x0)/Pci(0x17,0x0)/Sata(Unit,0xFFFF,0x0)/HD(1,MBR,...)
//   Emmc     PciRoot(0x0)/Pci(0x1C,0x0)/eMMC(Unit)/Ctrl(0x0)/HD(1,MBR,...)
//   HardDisk PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(Unit,EUI-64)/HD(1,MBR,...)
//            an NVMe disk behind a root port; namespaces count from 1.
// Unit tells volumes of one kind apart; the partition is always HD(1,MBR,
// signature,0x800,0x3FF800) with a signature made of kind and unit.
enum class VolumeKind { Usb, Sata, Emmc, HardDisk };

class DevicePathBuffer {
 public:
  // Bytes must be a whole path ending in an end node; checked loudly.
  explicit DevicePathBuffer(std::vector<UINT8> Bytes);

  EFI_DEVICE_PATH_PROTOCOL* Get() { return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Bytes_.data()); }
  const EFI_DEVICE_PATH_PROTOCOL* Get() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Bytes_.data());
  }
  // Including the end node.
  UINTN Size() const { return Bytes_.size(); }

 private:
  std::vector<UINT8> Bytes_;
};

DevicePathBuffer VolumeDevicePath(VolumeKind Kind, UINT8 Unit);
// A path of one file-path node, as LoadImage receives relative to a device.
DevicePathBuffer FilePathDevicePath(const CHAR16* Path);
// Volume's nodes, then a file-path node for Path.
DevicePathBuffer AppendFilePath(const EFI_DEVICE_PATH_PROTOCOL* Volume, const CHAR16* Path);

// Longest device path read when the caller gives no bound.
constexpr UINTN kMaxDevicePathBytes = 0x10000;

// Every node up to and including the end-of-path node, or nothing when a
// node is shorter than its header or any byte would lie past MaxBytes.
std::optional<std::vector<const EFI_DEVICE_PATH_PROTOCOL*>> DevicePathNodes(const EFI_DEVICE_PATH_PROTOCOL* Path,
                                                                            UINTN MaxBytes);
