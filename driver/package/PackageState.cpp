/*
 * Holds the single package state: the getters read it, ReleasePackage frees the kept file and INI
 * text before clearing it, and ResetPackage clears it without freeing anything.
 */
#include "base/MemoryAllocation.h"
#include "driver/package/Package.h"

PACKAGE_STATE gPackage;

namespace {
// A text field of the kept header, cut at its last byte whatever the
// packing tool wrote there.
const CHAR8* HeaderText(UINT32 Offset, UINT32 Size) {
  if (!gPackage.PackageMode) {
    return "";
  }
  // Overwrites the field's last byte in the kept header itself, so the returned text ends inside
  // its field even when the packing tool wrote no terminator there.
  gPackage.RomHeader[Offset + Size - 1] = 0;
  return (const CHAR8*)gPackage.RomHeader + Offset;
}
}  // namespace

VOID ResetPackage() { gPackage = PACKAGE_STATE{}; }

VOID ReleasePackage() {
  if (gPackage.File != nullptr) {
    FreePool(gPackage.File);
  }
  if (gPackage.IniText != nullptr) {
    FreePool(gPackage.IniText);
  }
  gPackage = PACKAGE_STATE{};
}

BOOLEAN IsPackageMode() { return gPackage.PackageMode; }

const CHAR8* GetPackageIniText(UINT32* Length) {
  if (Length != NULL) {
    *Length = gPackage.IniLength;
  }
  return gPackage.IniText;
}

const CHAR8* GetPackageOptionText() { return HeaderText(PACKAGE_OPTION_TEXT_OFFSET, PACKAGE_OPTION_TEXT_SIZE); }

const CHAR8* GetPackagePermittedOptions() {
  return HeaderText(PACKAGE_PERMITTED_TEXT_OFFSET, PACKAGE_PERMITTED_TEXT_SIZE);
}

const CHAR16* GetApplicationName() { return gPackage.ApplicationName; }

BOOLEAN IsPackageIniDamaged() { return gPackage.IniDamaged; }
