// EFI_DEVICE_PATH_PROTOCOL and the node kinds the system builds or walks
// (UEFI specification chapter 10). Nodes are byte packed.
#pragma once
#include "uefi/UefiBaseType.h"

#define EFI_DEVICE_PATH_PROTOCOL_GUID \
  { 0x09576E91, 0x6D3F, 0x11D2, { 0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B } }

#pragma pack(push, 1)

// Length is two bytes with the low byte first, so the header needs no alignment. It counts the
// whole node, these 4 bytes included, and the next node starts Length bytes on: a PCI node holds
// {0x06, 0x00}.
struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4, "device path header");

#define HARDWARE_DEVICE_PATH 0x01
#define HW_PCI_DP 0x01
#define HW_MEMMAP_DP 0x03
#define HW_VENDOR_DP 0x04
#define HW_CONTROLLER_DP 0x05

#define ACPI_DEVICE_PATH 0x02
#define ACPI_DP 0x01

#define MESSAGING_DEVICE_PATH 0x03
#define MSG_ATAPI_DP 0x01
#define MSG_SCSI_DP 0x02
#define MSG_USB_DP 0x05
#define MSG_USB_CLASS_DP 0x0F
#define MSG_SATA_DP 0x12
#define MSG_NVME_NAMESPACE_DP 0x17
#define MSG_SD_DP 0x1A
#define MSG_EMMC_DP 0x1D

#define MEDIA_DEVICE_PATH 0x04
#define MEDIA_HARDDRIVE_DP 0x01
#define MEDIA_CDROM_DP 0x02
#define MEDIA_VENDOR_DP 0x03
#define MEDIA_FILEPATH_DP 0x04

// An end node of subtype END_ENTIRE ends the whole path; END_INSTANCE ends one instance, and
// another instance follows in the same path.
#define END_DEVICE_PATH_TYPE 0x7F
#define END_ENTIRE_DEVICE_PATH_SUBTYPE 0xFF
#define END_INSTANCE_DEVICE_PATH_SUBTYPE 0x01

struct PCI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Function comes before Device, the reverse of the bus/device/function order.
  UINT8 Function;
  UINT8 Device;
};
static_assert(sizeof(PCI_DEVICE_PATH) == 6, "PCI node");

struct CONTROLLER_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ControllerNumber;
};
static_assert(sizeof(CONTROLLER_DEVICE_PATH) == 8, "controller node");

struct ACPI_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // For a PNP ID, HID is built with EISA_PNP_ID: the id 0x0A03 becomes (0x0A03 << 16) | 0x41D0 =
  // 0x0A0341D0.
  UINT32 HID;
  UINT32 UID;
};
static_assert(sizeof(ACPI_HID_DEVICE_PATH) == 12, "ACPI node");

struct USB_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
};
static_assert(sizeof(USB_DEVICE_PATH) == 6, "USB node");

struct SATA_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 HBAPortNumber;
  UINT16 PortMultiplierPortNumber;
  UINT16 Lun;
};
static_assert(sizeof(SATA_DEVICE_PATH) == 10, "SATA node");

struct EMMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};
static_assert(sizeof(EMMC_DEVICE_PATH) == 5, "eMMC node");

struct HARDDRIVE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 PartitionNumber;
  // PartitionStart sits at the unaligned offset 8, after the 4-byte header and the partition
  // number; it and PartitionSize count blocks of the disk.
  UINT64 PartitionStart;
  UINT64 PartitionSize;
  // Holds the 32-bit MBR disk signature in its first 4 bytes when SignatureType is
  // SIGNATURE_TYPE_MBR, and the partition GUID when it is SIGNATURE_TYPE_GUID.
  UINT8 Signature[16];
  UINT8 MBRType;
  UINT8 SignatureType;
};
static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42, "hard drive node");

#define MBR_TYPE_PCAT 0x01
#define MBR_TYPE_EFI_PARTITION_TABLE_HEADER 0x02
#define SIGNATURE_TYPE_MBR 0x01
#define SIGNATURE_TYPE_GUID 0x02

struct FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  CHAR16 PathName[1];  // NUL-terminated, node length gives the real size
};
// Equals 4, the header alone; a path of n characters plus its NUL needs 4 + 2 * (n + 1) bytes, so
// a four-character path gives 14.
#define SIZE_OF_FILEPATH_DEVICE_PATH OFFSET_OF(FILEPATH_DEVICE_PATH, PathName)

struct MEMMAP_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 MemoryType;
  UINT64 StartingAddress;
  UINT64 EndingAddress;
};
static_assert(sizeof(MEMMAP_DEVICE_PATH) == 24, "memory-mapped node");

#pragma pack(pop)

// PNP IDs in ACPI nodes are EISA encoded: "PNP" in the low word.
#define EISA_PNP_ID(id) ((UINT32)(((id) << 16) | 0x41D0))

inline constexpr EFI_GUID gEfiDevicePathProtocolGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
