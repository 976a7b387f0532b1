// The image to flash in package mode: the first packed image, or the one
// whose name the multi-image selection matched.
#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/core/TextCompare.h"
#include "driver/package/MultiFd.h"
#include "driver/package/Package.h"
#include "driver/package/PackageSections.h"

namespace {
// The name under which each step here is traced.
const CHAR16 kName[] = u"LoadPackageFD";

// A pool copy of the piece of the kept file.
BOOLEAN CopyPiece(const PACKAGE_PIECE& Piece, UINT8** Image, UINT32* Length) {
  // The caller owns the copy. Piece must lie within gPackage.File, as PackagePieceAt checked it
  // did.
  UINT8* copy = (UINT8*)AllocatePool(Piece.Size);
  if (copy == NULL) {
    return FALSE;
  }
  CopyMem(copy, gPackage.File + Piece.Offset, Piece.Size);
  *Image = copy;
  *Length = Piece.Size;
  return TRUE;
}

// The multi-image name against a packed name, ASCII case ignored.
BOOLEAN SameName(const CHAR16* MultiFdName, const CHAR8* PackedName) {
  // A packed name too long for the CHAR16 buffer fails conversion and so never matches.
  CHAR16 packed[PACKAGE_IMAGE_NAME_SIZE];
  return !EFI_ERROR(AsciiStrToUnicodeStrS(PackedName, packed, PACKAGE_IMAGE_NAME_SIZE)) &&
         CompareText(TEXT_COMPARE_FOLD, MultiFdName, packed, TEXT_WHOLE);
}

BOOLEAN Damaged(const CHAR16* Section, const CHAR16* Reason) {
  ShowDamagedPackageSection(Section);
  return TraceReturn(kName, Reason, FALSE);
}
}  // namespace

BOOLEAN LoadPackageFD(UINT8** Image, UINT32* Length) {
  // The name is the multi-image selection's; when that found nothing it is empty and the first
  // image is taken.
  return LoadPackageImageNamed(GetMultiFdFileName(), Image, Length);
}

BOOLEAN LoadPackageImageNamed(const CHAR16* MultiFdName, UINT8** Image, UINT32* Length) {
  TraceEnter(kName);
  // NULL is treated as no name.
  const CHAR16* wanted = MultiFdName != NULL ? MultiFdName : u"";
  DebugMessage(4, u"MultiFD match filename [%s]\r\n", wanted);
  const UINT8* file = gPackage.File;
  const UINT32 length = gPackage.FileLength;
  UINT32 header = 0;
  // Searches the file that SetPackageStatus kept; without a ROM pack there is no image.
  if (Image == NULL || Length == NULL || !FindPackageSection(file, length, PackageSectionRom, 0, &header)) {
    return TraceReturn(kName, u"ROM pack header NOT found", FALSE);
  }
  PACKAGE_PIECE first;
  if (!PackagePieceAt(file, length, header, PACKAGE_ROM_HEADER_SIZE, &first) || first.Size == 0) {
    return Damaged(u"#ROM_PACK", u"ROM pack damaged");
  }
  UINT32 extended = 0;
  // Without an extended pack there is only one image, returned whatever name was asked for.
  if (!FindPackageSection(file, length, PackageSectionExtended, 0, &extended)) {
    if (!CopyPiece(first, Image, Length)) {
      return TraceReturn(kName, u"Allocate memory failed", FALSE);
    }
    return TraceReturn(kName, u"Ext pack header NOT found", TRUE);
  }
  const CHAR8* firstName = NULL;
  if (!PackageNameAt(file, length, extended + PACKAGE_EXT_NAME_OFFSET, PACKAGE_IMAGE_NAME_SIZE, &firstName)) {
    return Damaged(u"#EXT_PACK", u"Ext pack damaged");
  }
  // The image count is kept in the extended pack's header.
  const UINT8 count = file[extended + PACKAGE_EXT_COUNT_OFFSET];
  DebugMessage(4, u"Pack Image = %a\r\n", firstName);
  DebugMessage(4, u"Bios Count = %d\r\n", count);
  // The first image serves an empty name, a match with its own name, or a package of one image.
  // With count 1, a name that differs still gets the first image.
  if (wanted[0] == 0 || SameName(wanted, firstName) || count == 1) {
    if (!CopyPiece(first, Image, Length)) {
      return TraceReturn(kName, u"Allocate memory failed", FALSE);
    }
    return TraceReturn(kName, u"Fist packed BIOS file loaded", TRUE);
  }
  // Also bounded by PACKAGE_MAX_IMAGES, since no header index at or above it can be found.
  for (UINT32 i = 1; i < count && i < PACKAGE_MAX_IMAGES; i++) {
    UINT32 imageHeader = 0;
    // A missing header is skipped, and the search goes on to the next number.
    if (!FindPackageImageHeader(file, length, i, &imageHeader)) {
      continue;
    }
    const CHAR8* name = NULL;
    PACKAGE_PIECE piece;
    if (!PackageNameAt(file, length, imageHeader + PACKAGE_IMAGE_NAME_OFFSET, PACKAGE_IMAGE_NAME_SIZE, &name) ||
        !PackagePieceAt(file, length, imageHeader, PACKAGE_IMAGE_NAME_OFFSET, &piece) || piece.Size == 0) {
      // A header that is found but damaged ends the whole search with FALSE.
      return Damaged(u"#ROM_P", u"Image header damaged");
    }
    DebugMessage(4, u"ExtRomHdr->pcFilename - %a\r\n", name);
    DebugMessage(4, u"Compare match FD name [%s] with pack filenmae [%a]\r\n", wanted, name);
    // Names are compared case folded, so "BIOS.BIN" matches "bios.bin".
    if (SameName(wanted, name)) {
      if (!CopyPiece(piece, Image, Length)) {
        return TraceReturn(kName, u"Allocate memory failed", FALSE);
      }
      return TraceReturn(kName, u"NOT 1st", TRUE);
    }
  }
  // A name was asked for and no packed image carries it, so nothing is returned.
  return TraceReturn(kName, u"NO match", FALSE);
}
