// Memory types and the table header shared by the service tables.
#pragma once
#include "uefi/UefiBaseType.h"

// Enumerators count up from 0 in order, so EfiMaxMemoryType equals 15, the number of real types,
// and can size a table indexed by memory type.
enum EFI_MEMORY_TYPE {
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
  EfiConventionalMemory,
  EfiUnusableMemory,
  EfiACPIReclaimMemory,
  EfiACPIMemoryNVS,
  EfiMemoryMappedIO,
  EfiMemoryMappedIOPortSpace,
  EfiPalCode,
  EfiPersistentMemory,
  EfiMaxMemoryType
};
static_assert(sizeof(EFI_MEMORY_TYPE) == 4, "enums are 32-bit in the UEFI ABI");

struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
// 8 bytes of Signature plus four UINT32 fields gives 24 with no padding, so the same check holds
// on both targets.
static_assert(sizeof(EFI_TABLE_HEADER) == 24, "table header layout");
