// -extrFD: every image of the package written to a directory under the
// name the package gives it.
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "base/Print.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/core/Banner.h"
#include "driver/core/Debug.h"
#include "driver/core/FileAccess.h"
#include "driver/package/Package.h"
#include "driver/package/PackageSections.h"

namespace {
// Shown when the extended or the ROM pack is missing.
const CHAR16 kPackageInvalid[] =
    u"\r\n\r\n       Error:\r\n       Package invalid. specific version of Parcelor is required for command "
    u"\"-extrFD\".\r\n\r\n\r\n";

// Writes one packed image as Directory\Name. The name must be a plain
// file name: the package must not choose where outside the directory its
// images go.
BOOLEAN ExtractImage(const UINT8* File, const PACKAGE_PIECE& Piece, const CHAR8* Name) {
  const CHAR16* directory = gOptions.ExtractDirectory;
  CHAR16 path[FILE_PATH_CHARS];
  // A name that is not plain is left out of the path, so the error below shows the directory only.
  UnicodeSPrint(path, sizeof(path), u"%s\\%a", directory, IsPlainPackageName(Name) ? Name : "");
  // The length check makes sure the directory, the backslash and the name all fit before the
  // terminator, so no cut-short path is written. An older file of that name is deleted first, so a
  // longer one does not keep its tail.
  if (!IsPlainPackageName(Name) || StrnLenS(directory, FILE_PATH_CHARS) + 1 + AsciiStrLen(Name) >= FILE_PATH_CHARS ||
      !EfiDeleteFile(path) || !EfiWriteFile(path, File + Piece.Offset, Piece.Size)) {
    Print(u"\r\n\r\n       Error!\r\n       extract FD fail. (%s)\r\n", path);
    return FALSE;
  }
  Print(u"       extracts to... %s\r\n", path);
  return TRUE;
}

// The images after the first, as the extended pack counts them.
VOID ExtractFurtherImages(const UINT8* File, UINT32 Length, UINT8 Count) {
  DebugMessage(4, u"FD Count (%d)\r\n", Count);
  // Image 0 is the first image, taken from the ROM pack. With Count 3 the headers sought are
  // "$ROM_P01_" and "$ROM_P02_".
  for (UINT32 i = 1; i < Count; i++) {
    UINT32 header = 0;
    // The first missing header ends the extraction; the images before it stay written.
    if (!FindPackageImageHeader(File, Length, i, &header)) {
      DebugMessage(4, u"no more pack file (%02d)\r\n", i);
      return;
    }
    const CHAR8* name = NULL;
    PACKAGE_PIECE piece;
    // Only the part of the image header before its name must fit for the piece words to be read.
    // An empty image counts as damaged.
    if (!PackageNameAt(File, Length, header + PACKAGE_IMAGE_NAME_OFFSET, PACKAGE_IMAGE_NAME_SIZE, &name) ||
        !PackagePieceAt(File, Length, header, PACKAGE_IMAGE_NAME_OFFSET, &piece) || piece.Size == 0) {
      ShowDamagedPackageSection(u"#ROM_P");
      return;
    }
    // A failed write stops the later images too.
    if (!ExtractImage(File, piece, name)) {
      return;
    }
  }
}

// Needs both packs: the first image's name is kept in the extended pack, and its data is described
// by the ROM pack.
VOID ExtractFrom(const UINT8* File, UINT32 Length) {
  UINT32 extended = 0;
  if (!FindPackageSection(File, Length, PackageSectionExtended, 0, &extended)) {
    DebugMessage(4, u"signature #EXT_PACK |N.FUD|\r\n");
    Print(kPackageInvalid);
    return;
  }
  UINT32 rom = 0;
  if (!FindPackageSection(File, Length, PackageSectionRom, 0, &rom)) {
    DebugMessage(4, u"signature #ROM_PACK |N.FUD|\r\n");
    Print(kPackageInvalid);
    return;
  }
  const CHAR8* firstName = NULL;
  if (!PackageNameAt(File, Length, extended + PACKAGE_EXT_NAME_OFFSET, PACKAGE_IMAGE_NAME_SIZE, &firstName)) {
    ShowDamagedPackageSection(u"#EXT_PACK");
    return;
  }
  PACKAGE_PIECE first;
  if (!PackagePieceAt(File, Length, rom, PACKAGE_ROM_HEADER_SIZE, &first) || first.Size == 0) {
    ShowDamagedPackageSection(u"#ROM_PACK");
    return;
  }
  if (ExtractImage(File, first, firstName)) {
    // Further images are written only after the first one was.
    ExtractFurtherImages(File, Length, File[extended + PACKAGE_EXT_COUNT_OFFSET]);
  }
}
}  // namespace

VOID ExtractPackageImages() {
  ShowShellBanner(FALSE);
  // Outside package mode there is nothing to extract.
  if (!IsPackageMode()) {
    Print(u"\r\n\r\n       Error:\r\n       command -extrFD supports in package mode ONLY.\r\n\r\n\r\n");
    return;
  }
  if (!EfiCreateDirectory(gOptions.ExtractDirectory)) {
    Print(u"\r\n\r\n       Error!\r\n       Create specific Directory fail. (%s)\r\n", gOptions.ExtractDirectory);
    return;
  }
  VOID* buffer = NULL;
  UINT32 length = 0;
  // The file is read again from disk under the application name. A missing name or a failed read
  // returns without a message.
  if (gPackage.ApplicationName[0] == 0 || !EfiReadFile(gPackage.ApplicationName, &buffer, &length)) {
    return;
  }
  ExtractFrom((const UINT8*)buffer, length);
  // Freed only after extraction, because the names point into this buffer.
  FreePool(buffer);
}
