// ACPI table headers the system reads: RSDP, the common description header,
// RSDT and the FADT up to the end of its ACPI 1.0 body (ACPI specification
// 5.2). Tables are byte packed.
#pragma once
#include "uefi/UefiBaseType.h"

// Key of the ACPI 1.0 RSDP in the UEFI configuration table; the next GUID keys the RSDP of ACPI
// 2.0 and later.
#define EFI_ACPI_TABLE_GUID \
  { 0xEB9D2D30, 0x2D88, 0x11D3, { 0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D } }
#define EFI_ACPI_20_TABLE_GUID \
  { 0x8868E871, 0xE4F1, 0x11D3, { 0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81 } }

// Packs four characters little-endian, so the value equals a table's first four bytes read as a
// UINT32: 'R' lands in bits 0-7 and 'T' in bits 24-31.
#define ACPI_SIGNATURE_32(a, b, c, d) \
  ((UINT32)(UINT8)(a) | ((UINT32)(UINT8)(b) << 8) | ((UINT32)(UINT8)(c) << 16) | ((UINT32)(UINT8)(d) << 24))
#define EFI_ACPI_RSDT_SIGNATURE ACPI_SIGNATURE_32('R', 'S', 'D', 'T')
#define EFI_ACPI_FADT_SIGNATURE ACPI_SIGNATURE_32('F', 'A', 'C', 'P')
#define EFI_ACPI_DSDT_SIGNATURE ACPI_SIGNATURE_32('D', 'S', 'D', 'T')

#pragma pack(push, 1)

// ACPI 1.0 RSDP is the first 20 bytes; revision 2 adds the rest.
struct EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER {
  UINT8 Signature[8];  // "RSD PTR "
  UINT8 Checksum;
  UINT8 OemId[6];
  UINT8 Revision;
  UINT32 RsdtAddress;
  UINT32 Length;
  UINT64 XsdtAddress;
  UINT8 ExtendedChecksum;
  UINT8 Reserved[3];
};
// RsdtAddress follows the 8 signature bytes, the checksum, 6 OEM ID bytes and the revision: 8 + 1
// + 6 + 1 = 16, and the 1.0 part ends right after it at 20.
static_assert(OFFSET_OF(EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER, RsdtAddress) == 16, "RSDP layout");
static_assert(sizeof(EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER) == 36, "RSDP layout");
#define EFI_ACPI_1_0_RSDP_SIZE 20

struct EFI_ACPI_DESCRIPTION_HEADER {
  UINT32 Signature;
  UINT32 Length;
  UINT8 Revision;
  UINT8 Checksum;
  UINT8 OemId[6];
  UINT64 OemTableId;
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
};
static_assert(sizeof(EFI_ACPI_DESCRIPTION_HEADER) == 36, "description header layout");

// RSDT: the header followed by (Length - 36) / 4 32-bit table addresses.
struct EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_TABLE {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  // Only one slot is declared; a Length of 44 gives (44 - 36) / 4 = 2 entries, so Entry[1] lies
  // beyond the declared size.
  UINT32 Entry[1];
};

struct EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  UINT32 FirmwareCtrl;
  UINT32 Dsdt;
  UINT8 Reserved0;
  UINT8 PreferredPmProfile;
  UINT16 SciInt;
  UINT32 SmiCmd;
  UINT8 AcpiEnable;
  UINT8 AcpiDisable;
  UINT8 S4BiosReq;
  UINT8 PstateCnt;
  UINT32 Pm1aEvtBlk;
  UINT32 Pm1bEvtBlk;
  UINT32 Pm1aCntBlk;
  UINT32 Pm1bCntBlk;
  UINT32 Pm2CntBlk;
  UINT32 PmTmrBlk;
  UINT32 Gpe0Blk;
  UINT32 Gpe1Blk;
  UINT8 Pm1EvtLen;
  UINT8 Pm1CntLen;
  UINT8 Pm2CntLen;
  UINT8 PmTmrLen;
  UINT8 Gpe0BlkLen;
  UINT8 Gpe1BlkLen;
  UINT8 Gpe1Base;
  UINT8 CstCnt;
  UINT16 PLvl2Lat;
  UINT16 PLvl3Lat;
  UINT16 FlushSize;
  UINT16 FlushStride;
  UINT8 DutyOffset;
  UINT8 DutyWidth;
  UINT8 DayAlrm;
  UINT8 MonAlrm;
  UINT8 Century;
  // IaPcBootArch starts at the odd offset 109, which only the byte packing keeps; with padding the
  // size check of 116 would fail.
  UINT16 IaPcBootArch;
  UINT8 Reserved1;
  UINT32 Flags;
};
static_assert(OFFSET_OF(EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE, Dsdt) == 40, "FADT layout");
static_assert(OFFSET_OF(EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE, SmiCmd) == 48, "FADT layout");
// DayAlrm at 106 checks the run of one-byte lengths and 16-bit latencies after the eight 32-bit
// block addresses at 56 through 87.
static_assert(OFFSET_OF(EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE, DayAlrm) == 106, "FADT layout");
static_assert(sizeof(EFI_ACPI_FIXED_ACPI_DESCRIPTION_TABLE) == 116, "FADT layout");

#pragma pack(pop)

inline constexpr EFI_GUID gEfiAcpiTableGuid = EFI_ACPI_TABLE_GUID;
inline constexpr EFI_GUID gEfiAcpi20TableGuid = EFI_ACPI_20_TABLE_GUID;
