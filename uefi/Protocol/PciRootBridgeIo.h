// EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL (UEFI specification 14.2). The system uses
// configuration-space reads.
#pragma once
#include "uefi/UefiBaseType.h"

#define EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID \
  { 0x2F707EBB, 0x4A1A, 0x11D4, { 0x9A, 0x38, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D } }

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL;

// The low two bits give the element size, 1 << (Width & 3) bytes: EfiPciWidthFifoUint16 is 5, so
// its elements are 2 bytes. Fifo widths keep the device address fixed across Count elements, and
// Fill widths keep the buffer element fixed.
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH {
  EfiPciWidthUint8,
  EfiPciWidthUint16,
  EfiPciWidthUint32,
  EfiPciWidthUint64,
  EfiPciWidthFifoUint8,
  EfiPciWidthFifoUint16,
  EfiPciWidthFifoUint32,
  EfiPciWidthFifoUint64,
  EfiPciWidthFillUint8,
  EfiPciWidthFillUint16,
  EfiPciWidthFillUint32,
  EfiPciWidthFillUint64,
  EfiPciWidthMaximum
};

// Read and Write are named from the device's side: BusMasterRead means the device reads system
// memory. The 64 variants allow addresses above 4 GiB, and CommonBuffer is for memory that both
// sides access at once.
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION {
  EfiPciOperationBusMasterRead,
  EfiPciOperationBusMasterWrite,
  EfiPciOperationBusMasterCommonBuffer,
  EfiPciOperationBusMasterRead64,
  EfiPciOperationBusMasterWrite64,
  EfiPciOperationBusMasterCommonBuffer64,
  EfiPciOperationMaximum
};

// Configuration address: register in bits 0-7, function 8-15, device
// 16-23, bus 24-31 (extended register in the upper 32 bits).
#define EFI_PCI_ADDRESS(bus, dev, func, reg) \
  ((UINT64)((((UINTN)(bus)) << 24) | (((UINTN)(dev)) << 16) | (((UINTN)(func)) << 8) | ((UINTN)(reg))))

// Reads Address again and again until (value & Mask) == Value or Delay, in 100 ns units, runs out;
// the last value read goes to *Result.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM)(
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
    UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64* Result);
// Moves Count elements, of the size Width gives, between Address and Buffer.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                   EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                   UINT64 Address, UINTN Count, VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_COPY_MEM)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                     EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
                                                                     UINT64 DestAddress, UINT64 SrcAddress,
                                                                     UINTN Count);
// *NumberOfBytes goes in as the length wanted and comes back as the length mapped, which may be
// less; *Mapping is what Unmap later takes.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_MAP)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION Operation,
                                                                VOID* HostAddress, UINTN* NumberOfBytes,
                                                                EFI_PHYSICAL_ADDRESS* DeviceAddress,
                                                                VOID** Mapping);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_UNMAP)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                  VOID* Mapping);
// Pages are 4 KiB each; the buffer suits the CommonBuffer operations of Map.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ALLOCATE_BUFFER)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                            UINT32 Type, UINT32 MemoryType,
                                                                            UINTN Pages, VOID** HostAddress,
                                                                            UINT64 Attributes);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FREE_BUFFER)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                        UINTN Pages, VOID* HostAddress);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FLUSH)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                           UINT64* Supports, UINT64* Attributes);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_SET_ATTRIBUTES)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                           UINT64 Attributes,
                                                                           UINT64* ResourceBase,
                                                                           UINT64* ResourceLength);
// Returns in *Resources the root bridge's current resource settings as ACPI resource descriptors.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                          VOID** Resources);

// One read service and one write service for each address space: memory, I/O and configuration.
struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Write;
};

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
  EFI_HANDLE ParentHandle;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollMem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollIo;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Io;
  // Pci.Read takes an address built with EFI_PCI_ADDRESS: bus 0, device 0x1F, function 0 and
  // register 0x40 give 0x001F0040.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Pci;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_COPY_MEM CopyMem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_MAP Map;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_UNMAP Unmap;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ALLOCATE_BUFFER AllocateBuffer;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FREE_BUFFER FreeBuffer;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FLUSH Flush;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES GetAttributes;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_SET_ATTRIBUTES SetAttributes;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION Configuration;
  // The segment of the PCI hierarchy this root bridge produces; it is zero on systems with a
  // single segment.
  UINT32 SegmentNumber;
};
// On IA-32, ParentHandle and the two poll services take 12 bytes and the Mem and Io pairs take 8
// each, so Pci starts at 28; SegmentNumber at 72 brings the size to 76.
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Pci) == 28);
UEFI_IA32_LAYOUT(sizeof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL) == 76);

// Located to reach Pci.Read for configuration-space reads.
inline constexpr EFI_GUID gEfiPciRootBridgeIoProtocolGuid = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID;
