// Named files a package carries (the OEM ME tool and its image): each one
// a "$EXT_RESRC" header with a check word, its size and name, its data
// right behind. A header whose check word is wrong is passed over.
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/core/FileAccess.h"
#include "driver/core/PayloadFormat.h"
#include "driver/core/TextCompare.h"
#include "driver/package/Package.h"
#include "driver/package/PackageSections.h"

namespace {
const CHAR16 kName[] = u"GetResourceFile";

// Writes the resource's data as FileName; an older, longer file of that
// name must not keep its tail.
BOOLEAN SaveResource(const UINT8* File, const PACKAGE_PIECE& Data, const CHAR16* FileName) {
  EfiDeleteFile(FileName);
  if (!EfiWriteFile(FileName, File + Data.Offset, Data.Size)) {
    DebugMessage(4, u"save resource to file fail. (%s)\r\n", FileName);
    return FALSE;
  }
  DebugMessage(4, u"resource file saved. (%s)\r\n", FileName);
  return TRUE;
}

// The first valid resource named Name from Start on. Found: TRUE with its
// data; a resource that does not fit ends the search with FALSE and
// *Damaged set.
BOOLEAN FindResource(const UINT8* File, UINT32 Length, const CHAR8* Name, PACKAGE_PIECE* Data, BOOLEAN* Damaged) {
  UINT32 header = 0;
  UINT32 mismatches = 0;
  *Damaged = FALSE;
  for (UINT32 start = 1; FindPackageSection(File, Length, PackageSectionResource, start, &header);
       start = header + 1) {
    if (!PackageHeaderFits(Length, header, PACKAGE_RESOURCE_DATA_OFFSET)) {
      *Damaged = TRUE;
      return FALSE;
    }
    UINT16 check = ReadLe16(File + header + PACKAGE_RESOURCE_CHECK_OFFSET);
    if (check != PACKAGE_RESOURCE_CHECK_WORD) {
      DebugMessage(4, u"Verify code fail. (0x%x)\r\n", check);
      continue;
    }
    const CHAR8* resource = NULL;
    if (!PackageNameAt(File, Length, header + PACKAGE_RESOURCE_NAME_OFFSET, PACKAGE_RESOURCE_NAME_SIZE, &resource)) {
      *Damaged = TRUE;
      return FALSE;
    }
    if (!CompareAscii(TEXT_COMPARE_FOLD, resource, Name, TEXT_WHOLE)) {
      DebugMessage(4, u"not matched. (%d)(%a/%a)\r\n", ++mismatches, resource, Name);
      continue;
    }
    UINT32 size = ReadLe32(File + header + PACKAGE_RESOURCE_SIZE_OFFSET);
    if (Length - header - PACKAGE_RESOURCE_DATA_OFFSET < size) {
      *Damaged = TRUE;
      return FALSE;
    }
    Data->Offset = header + PACKAGE_RESOURCE_DATA_OFFSET;
    Data->Size = size;
    return TRUE;
  }
  return FALSE;
}
}  // namespace

BOOLEAN GetResourceFile(const CHAR8* Name) {
  TraceEnter(kName);
  CHAR16 fileName[PACKAGE_IMAGE_NAME_SIZE];
  if (Name == NULL || AsciiStrnLenS(Name, PACKAGE_IMAGE_NAME_SIZE) >= PACKAGE_IMAGE_NAME_SIZE ||
      EFI_ERROR(AsciiStrToUnicodeStrS(Name, fileName, PACKAGE_IMAGE_NAME_SIZE))) {
    return TraceReturn(kName, u"Invalid resource name", FALSE);
  }
  VOID* buffer = NULL;
  UINT32 length = 0;
  if (gPackage.ApplicationName[0] == 0 || !EfiReadFile(gPackage.ApplicationName, &buffer, &length)) {
    return TraceReturn(kName, u"Load file failed", FALSE);
  }
  PACKAGE_PIECE data;
  BOOLEAN damaged = FALSE;
  BOOLEAN found = FindResource((const UINT8*)buffer, length, Name, &data, &damaged);
  BOOLEAN saved = found && SaveResource((const UINT8*)buffer, data, fileName);
  FreePool(buffer);
  if (damaged) {
    ShowDamagedPackageSection(u"#EXT_RESRC");
    return TraceReturn(kName, u"Resource damaged", FALSE);
  }
  if (!found) {
    DebugMessage(4, u"resource not found. (%a)\r\n", Name);
    return TraceReturn(kName, u"Resource not found", FALSE);
  }
  return TraceReturn(kName, saved ? NULL : u"Save file failed", saved);
}
