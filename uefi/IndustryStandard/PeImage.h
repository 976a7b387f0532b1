// PE/COFF headers of the images UEFI loads (Microsoft PE/COFF specification;
// UEFI specification 2.1.1). Only the PE32 (32-bit) optional header is
// defined: the system handles IA-32 images.
#pragma once
#include "uefi/UefiBaseType.h"

#define EFI_IMAGE_DOS_SIGNATURE 0x5A4D  // "MZ"
#define EFI_IMAGE_NT_SIGNATURE 0x00004550  // "PE\0\0"
#define EFI_IMAGE_MACHINE_IA32 0x014C
// The PE32 magic; a PE32+ header has another value and lacks BaseOfData, so
// EFI_IMAGE_OPTIONAL_HEADER32 does not fit it.
#define EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC 0x010B

#define EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION 10
#define EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER 11
#define EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER 12

#define EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES 16
// An index into DataDirectory; by the PE/COFF specification the security entry's VirtualAddress is
// a file offset, not an RVA.
#define EFI_IMAGE_DIRECTORY_ENTRY_SECURITY 4
#define EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC 5
#define EFI_IMAGE_SIZEOF_SHORT_NAME 8

// Relocation entries are 16 bits, with the type in the top 4 bits and the offset within the
// block's page in the low 12: ABSOLUTE entries are padding, and HIGHLOW adds the load delta to a
// 32-bit word. For example, 0x3123 is HIGHLOW at offset 0x123.
#define EFI_IMAGE_REL_BASED_ABSOLUTE 0
#define EFI_IMAGE_REL_BASED_HIGHLOW 3

#define EFI_IMAGE_SCN_CNT_CODE 0x00000020
#define EFI_IMAGE_SCN_CNT_INITIALIZED_DATA 0x00000040
#define EFI_IMAGE_SCN_CNT_UNINITIALIZED_DATA 0x00000080
#define EFI_IMAGE_SCN_MEM_DISCARDABLE 0x02000000
#define EFI_IMAGE_SCN_MEM_EXECUTE 0x20000000
#define EFI_IMAGE_SCN_MEM_READ 0x40000000
#define EFI_IMAGE_SCN_MEM_WRITE 0x80000000

#pragma pack(push, 1)

// e_lfanew, the last field at offset 60, is the file offset of EFI_IMAGE_NT_HEADERS32; the 30
// 16-bit fields before it fill bytes 0-59.
struct EFI_IMAGE_DOS_HEADER {
  UINT16 e_magic;
  UINT16 e_cblp;
  UINT16 e_cp;
  UINT16 e_crlc;
  UINT16 e_cparhdr;
  UINT16 e_minalloc;
  UINT16 e_maxalloc;
  UINT16 e_ss;
  UINT16 e_sp;
  UINT16 e_csum;
  UINT16 e_ip;
  UINT16 e_cs;
  UINT16 e_lfarlc;
  UINT16 e_ovno;
  UINT16 e_res[4];
  UINT16 e_oemid;
  UINT16 e_oeminfo;
  UINT16 e_res2[10];
  UINT32 e_lfanew;
};
static_assert(sizeof(EFI_IMAGE_DOS_HEADER) == 64, "DOS header");

// Section headers start right after the optional header, SizeOfOptionalHeader bytes past the end
// of this header.
struct EFI_IMAGE_FILE_HEADER {
  UINT16 Machine;
  UINT16 NumberOfSections;
  UINT32 TimeDateStamp;
  UINT32 PointerToSymbolTable;
  UINT32 NumberOfSymbols;
  UINT16 SizeOfOptionalHeader;
  UINT16 Characteristics;
};
static_assert(sizeof(EFI_IMAGE_FILE_HEADER) == 20, "COFF header");

struct EFI_IMAGE_DATA_DIRECTORY {
  UINT32 VirtualAddress;
  UINT32 Size;
};

// Subsystem at 68 follows SizeOfImage (56), SizeOfHeaders (60) and CheckSum (64); DataDirectory
// begins at 96, and its 16 eight-byte entries bring the size to 224.
struct EFI_IMAGE_OPTIONAL_HEADER32 {
  UINT16 Magic;
  UINT8 MajorLinkerVersion;
  UINT8 MinorLinkerVersion;
  UINT32 SizeOfCode;
  UINT32 SizeOfInitializedData;
  UINT32 SizeOfUninitializedData;
  UINT32 AddressOfEntryPoint;
  UINT32 BaseOfCode;
  UINT32 BaseOfData;
  UINT32 ImageBase;
  UINT32 SectionAlignment;
  UINT32 FileAlignment;
  UINT16 MajorOperatingSystemVersion;
  UINT16 MinorOperatingSystemVersion;
  UINT16 MajorImageVersion;
  UINT16 MinorImageVersion;
  UINT16 MajorSubsystemVersion;
  UINT16 MinorSubsystemVersion;
  UINT32 Win32VersionValue;
  UINT32 SizeOfImage;
  UINT32 SizeOfHeaders;
  UINT32 CheckSum;
  UINT16 Subsystem;
  UINT16 DllCharacteristics;
  UINT32 SizeOfStackReserve;
  UINT32 SizeOfStackCommit;
  UINT32 SizeOfHeapReserve;
  UINT32 SizeOfHeapCommit;
  UINT32 LoaderFlags;
  // Entries of DataDirectory at or past this count are not valid, even though all 16 are declared.
  UINT32 NumberOfRvaAndSizes;
  EFI_IMAGE_DATA_DIRECTORY DataDirectory[EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES];
};
static_assert(OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, SizeOfImage) == 56, "PE32 optional header");
static_assert(OFFSET_OF(EFI_IMAGE_OPTIONAL_HEADER32, Subsystem) == 68, "PE32 optional header");
static_assert(sizeof(EFI_IMAGE_OPTIONAL_HEADER32) == 224, "PE32 optional header");

struct EFI_IMAGE_NT_HEADERS32 {
  UINT32 Signature;
  EFI_IMAGE_FILE_HEADER FileHeader;
  EFI_IMAGE_OPTIONAL_HEADER32 OptionalHeader;
};
// A 4-byte signature + a 20-byte file header + a 224-byte optional header = 248.
static_assert(sizeof(EFI_IMAGE_NT_HEADERS32) == 248, "PE32 headers");

struct EFI_IMAGE_SECTION_HEADER {
  UINT8 Name[EFI_IMAGE_SIZEOF_SHORT_NAME];
  UINT32 VirtualSize;
  UINT32 VirtualAddress;
  UINT32 SizeOfRawData;
  UINT32 PointerToRawData;
  UINT32 PointerToRelocations;
  UINT32 PointerToLinenumbers;
  UINT16 NumberOfRelocations;
  UINT16 NumberOfLinenumbers;
  UINT32 Characteristics;
};
static_assert(sizeof(EFI_IMAGE_SECTION_HEADER) == 40, "section header");

// A block header is followed by (SizeOfBlock - 8) / 2 16-bit entries; a SizeOfBlock of 12 gives 2
// entries for the page at VirtualAddress.
struct EFI_IMAGE_BASE_RELOCATION {
  UINT32 VirtualAddress;
  UINT32 SizeOfBlock;
};

#pragma pack(pop)
