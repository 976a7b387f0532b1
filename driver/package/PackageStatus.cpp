// Package mode is decided once per shell-flow run, from the application
// file the shell started: the file is read back from the current directory
// and searched for the package sections.
#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/core/FileAccess.h"
#include "driver/core/TextCompare.h"
#include "driver/package/Package.h"
#include "driver/package/PackageSections.h"

namespace {
const CHAR16 kExtension[] = u".efi";

BOOLEAN HoldsExtension(const CHAR16* Name) {
  UINTN length = StrLen(kExtension);
  for (const CHAR16* c = Name; *c != 0; c++) {
    if (CompareText(TEXT_COMPARE_FOLD, c, kExtension, length)) {
      return TRUE;
    }
  }
  return FALSE;
}

// The INI pack, restored into the package state. A pack that does not fit
// is reported and marks the package's configuration unusable.
VOID KeepIniPack(const UINT8* File, UINT32 Length) {
  UINT32 header = 0;
  if (!FindPackageSection(File, Length, PackageSectionIni, 0, &header)) {
    return;
  }
  DebugMessage(4, u"signature #INI_PACK found. (0x%x)\r\n", header);
  PACKAGE_PIECE piece;
  if (!PackagePieceAt(File, Length, header, PACKAGE_INI_HEADER_SIZE, &piece)) {
    ShowDamagedPackageSection(u"#INI_PACK");
    gPackage.IniDamaged = TRUE;
    return;
  }
  DebugMessage(4, u"===== INI PACK Info =====\r\n");
  DumpHex(File + header, PACKAGE_INI_HEADER_SIZE);
  if (piece.Size == 0) {
    return;
  }
  // One byte more keeps the text terminated for the INI reader.
  CHAR8* text = (CHAR8*)AllocateZeroPool((UINTN)piece.Size + 1);
  if (text == NULL) {
    gPackage.IniDamaged = TRUE;
    return;
  }
  CopyMem(text, File + piece.Offset, piece.Size);
  RestorePackageIni((UINT8*)text, piece.Size);
  gPackage.IniText = text;
  gPackage.IniLength = piece.Size;
}
}  // namespace

VOID SetApplication(const CHAR16* Argument0) {
  CHAR16* name = gPackage.ApplicationName;
  name[0] = 0;
  if (Argument0 != NULL) {
    const CHAR16* text = Argument0;
    for (const CHAR16* c = Argument0; *c != 0; c++) {
      if (*c == u':') {
        text = c + 1;
        break;
      }
    }
    if (EFI_ERROR(StrCpyS(name, PACKAGE_APPLICATION_NAME_SIZE, text)) ||
        (!HoldsExtension(name) && EFI_ERROR(StrCatS(name, PACKAGE_APPLICATION_NAME_SIZE, kExtension)))) {
      name[0] = 0;
    }
  }
  DebugMessage(0, u" SetApplication (%s)\r\n", name);
}

BOOLEAN SetPackageStatus() {
  const CHAR16* routine = u"SetPackageStatus";
  TraceEnter(routine);
  VOID* buffer = NULL;
  UINT32 length = 0;
  if (gPackage.ApplicationName[0] == 0 || !EfiReadFile(gPackage.ApplicationName, &buffer, &length)) {
    return TraceReturn(routine, u"Load file failed", FALSE);
  }
  DebugMessage(4, u"Load file success\r\n");
  const UINT8* file = (const UINT8*)buffer;
  UINT32 header = 0;
  if (FindPackageSection(file, length, PackageSectionRom, 0, &header)) {
    DebugMessage(4, u"signature #ROM_PACK found. (0x%x)\r\n", header);
    gPackage.PackageMode = TRUE;
    gPackage.File = (UINT8*)buffer;
    gPackage.FileLength = length;
    // A header cut short by the end of the file is kept as far as it goes;
    // taking the image from it is refused.
    UINT32 available = length - header;
    CopyMem(gPackage.RomHeader, file + header,
            available < PACKAGE_ROM_HEADER_SIZE ? available : PACKAGE_ROM_HEADER_SIZE);
    DebugMessage(4, u"===== ROM PACK Info =====\r\n");
    DumpHex(gPackage.RomHeader, 128);
  }
  KeepIniPack(file, length);
  if (!gPackage.PackageMode) {
    FreePool(buffer);
  }
  return TraceReturn(routine, NULL, TRUE);
}
