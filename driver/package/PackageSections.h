// The sections a packing tool appends to the shell application: where
// each one is, and its fields read only after they were found to lie
// inside the file. Offsets inside a section count from its signature;
// numbers are little-endian and unaligned.
#pragma once
#include "uefi/UefiBaseType.h"

enum PACKAGE_SECTION : UINT8 {
  PackageSectionRom,       // "$ROM_PACK": the first image, option and permitted texts
  PackageSectionIni,       // "$INI_PACK": the scrambled INI text
  PackageSectionExtended,  // "$EXT_PACK": image count and the first image's name
  PackageSectionResource,  // "$EXT_RESRC": a named file
};

#define PACKAGE_SIGNATURE_LENGTH 9
#define PACKAGE_RESOURCE_SIGNATURE_LENGTH 10
// The offset and size pair of the ROM, INI and image headers.
#define PACKAGE_PIECE_OFFSET 9
#define PACKAGE_PIECE_SIZE 13
#define PACKAGE_INI_HEADER_SIZE 17
#define PACKAGE_EXT_COUNT_OFFSET 13
#define PACKAGE_EXT_NAME_OFFSET 14
#define PACKAGE_IMAGE_NAME_OFFSET 17
// Image names: at most 63 characters and their terminator.
#define PACKAGE_IMAGE_NAME_SIZE 64
#define PACKAGE_RESOURCE_CHECK_OFFSET 10
#define PACKAGE_RESOURCE_SIZE_OFFSET 12
#define PACKAGE_RESOURCE_NAME_OFFSET 16
#define PACKAGE_RESOURCE_NAME_SIZE 48
#define PACKAGE_RESOURCE_DATA_OFFSET 64
#define PACKAGE_RESOURCE_CHECK_WORD 0x55AA
// "$ROM_P01_" to "$ROM_P99_" follow the first image.
#define PACKAGE_MAX_IMAGES 100

// A packed image or INI text: where its bytes start in the file and how
// many there are, both checked against the file.
struct PACKAGE_PIECE {
  UINT32 Offset;
  UINT32 Size;
};

// The first occurrence of Section's signature at or after Start. FALSE
// when there is none.
BOOLEAN FindPackageSection(const UINT8* File, UINT32 Length, PACKAGE_SECTION Section, UINT32 Start,
                           UINT32* Offset);
// The header of packed image Index (1 to 99): "$ROM_P", two decimal
// digits, "_".
BOOLEAN FindPackageImageHeader(const UINT8* File, UINT32 Length, UINT32 Index, UINT32* Offset);

// TRUE when HeaderSize bytes from Header lie inside the file.
BOOLEAN PackageHeaderFits(UINT32 Length, UINT32 Header, UINT32 HeaderSize);
// The offset and size pair of the header at Header (HeaderSize bytes),
// the data taken relative to the header. FALSE when the header or the
// data run past the end of the file.
BOOLEAN PackagePieceAt(const UINT8* File, UINT32 Length, UINT32 Header, UINT32 HeaderSize, PACKAGE_PIECE* Piece);
// The terminated name at Offset: its terminator must come within
// FieldSize bytes and within the file. FALSE otherwise.
BOOLEAN PackageNameAt(const UINT8* File, UINT32 Length, UINT32 Offset, UINT32 FieldSize, const CHAR8** Name);

// A name the package gives a file it carries is used as a file name in
// one directory only: not empty, not "." or "..", no path separator, drive
// colon or control character.
BOOLEAN IsPlainPackageName(const CHAR8* Name);

// The user's view of a section that cannot be used: Section names it as
// "#ROM_PACK" and the like.
VOID ShowDamagedPackageSection(const CHAR16* Section);

// The packing tool scrambles each INI byte; this undoes it in place.
VOID RestorePackageIni(UINT8* Data, UINT32 Size);
