// The shell flow's PFAT path: the file's size checked against the ROM or
// the descriptor regions (an EC part may ride in front), the protection
// policy applied, then the PFAT blocks written, or the legacy update on a
// platform without PFAT.
#include "base/UefiLib.h"
#include "driver/companion/Ec.h"
#include "driver/companion/Me.h"
#include "driver/core/Debug.h"
#include "driver/engine/BlockModelCheck.h"
#include "driver/engine/Plan.h"
#include "driver/engine/Protect.h"
#include "driver/flows/Completion.h"
#include "driver/policy/Identity.h"
#include "driver/policy/Permission.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/secure/Pfat.h"
#include "driver/secure/PfatCalls.h"

namespace {
// The summary slot of the BIOS region (Descriptor, BIOS, ME, ...).
constexpr UINT32 kSummaryBiosSlot = 1;

// The flash descriptor the 17h request carries: the image's start when it
// holds a whole request, else none.
const UINT8* Descriptor(const UINT8* Image, UINT64 Available) {
  return Available >= EXTERNAL_REQUEST_SIZE ? Image : NULL;
}

BOOLEAN KeepEcPart(const UINT8* File, UINT32 EcSize) { return EcSize == 0 || SetEcImage(File, EcSize); }

BOOLEAN HasRegionMaps() { return GetRegionSelection() != 0; }

BOOLEAN CheckEntire(const UINT8* File, UINT32 FileLength, UINT32 FdSize) {
  UINT32 romSize = GetRomSize();
  UINT32 ecSize = FdSize - romSize;
  DebugMessage(0, u" entire PFAT\r\n-----+------\r\n  13h  0x%x\r\n   FD  0x%x\r\n   EC  %dK", romSize, FdSize,
               ecSize / 1024);
  if (!FuncChk_SizeEC(ecSize) || !KeepEcPart(File, ecSize)) {
    return FALSE;
  }
  if (HasRegionMaps()) {
    if (!GetExternalRegionMaps(Descriptor(File + ecSize, (UINT64)FileLength - ecSize))) {
      return FALSE;
    }
    ReserveUnselectedRegions();
  }
  return SetRsvd_13h();
}

BOOLEAN CheckRegion(const UINT8* File, UINT32 FileLength, UINT32 FdSize) {
  if (!HasRegionMaps()) {
    Print(u"Error: Size not match!\r\n ROM Size = 0x%x\r\n File Size = 0x%x\r\n", GetRomSize(), FdSize);
    return FALSE;
  }
  if (!GetExternalRegionMaps(Descriptor(File, FileLength))) {
    return FALSE;
  }
  EXTERNAL_REGION_SUMMARY summary = {};
  GetCurrentRegionSummary(&summary);
  UINT32 biosSize = summary.Slot[kSummaryBiosSlot].Size;
  // A file no larger than the BIOS region carries no EC part; the region
  // size check then reports the mismatch.
  UINT32 ecSize = (GetRegionSelection() & REGION_SELECT_BIOS) != 0 && FdSize > biosSize ? FdSize - biosSize : 0;
  DebugMessage(0, u" region PFAT\r\n-----+------\r\n  17h  0x%x\r\n   FD  0x%x\r\n   EC  %dK", biosSize, FdSize,
               ecSize / 1024);
  if (!FuncChk_SizeEC(ecSize) || !CheckRegionImageSize(FdSize - ecSize) || !KeepEcPart(File, ecSize)) {
    return FALSE;
  }
  ReserveUnselectedRegions();
  return SetRsvd_13h();
}

// The sections' sizes as the file states them, each checked to lie in the
// file before anything is read from it.
BOOLEAN LocateSections(const UINT8* File, UINT32 FileLength, PFAT_SECTION_INFO* Header, UINT32* CertificateEntrySize) {
  const PFAT_IMAGE_STATE& image = gPfat.Image;
  PFAT_SECTION_INFO certificate = {};
  if (!image.Signed || !ReadPfatSection(File + image.HeaderOffset, (UINT64)FileLength - image.HeaderOffset, Header) ||
      !ReadPfatSection(File + image.CertificateOffset, (UINT64)FileLength - image.CertificateOffset, &certificate)) {
    return FALSE;
  }
  UINT64 count = Header->Count;
  *CertificateEntrySize = certificate.EntrySize;
  return (UINT64)Header->Value * count <= FileLength &&
         image.HeaderOffset + (UINT64)Header->EntrySize * count + PFAT_SECTION_HEADER_BYTES <= FileLength &&
         image.CertificateOffset + (UINT64)certificate.EntrySize * count + PFAT_SECTION_HEADER_BYTES <= FileLength;
}
}  // namespace

BOOLEAN FuncUpdate_PFAT(const UINT8* File, UINT32 FileLength) {
  const CHAR16* name = u"FuncUpdate_PFAT";
  TraceEnter(name);
  if (File == NULL || !IsPfatImage()) {
    Print(u"Error:\r\nIt only supports to flash signed PFAT image on current platform.\r\nThe image to be updated is not a PFAT image.\r\n");
    TraceExit(name, u"Not PFAT image");
    return FALSE;
  }
  PFAT_SECTION_INFO header = {};
  UINT32 certificateEntrySize = 0;
  if (!LocateSections(File, FileLength, &header, &certificateEntrySize)) {
    TraceExit(name, u"PFAT sections exceed the file");
    return FALSE;
  }
  UINT32 count = header.Count;
  BOOLEAN ok = RunPfatFlash(File, header.Value * count, File + gPfat.Image.HeaderOffset,
                            header.EntrySize * count + PFAT_SECTION_HEADER_BYTES, File + gPfat.Image.CertificateOffset,
                            certificateEntrySize * count + PFAT_SECTION_HEADER_BYTES);
  TraceExit(name, ok ? NULL : u"RunPfatFlash failed");
  return ok;
}

BOOLEAN FuncUpdate_via42h(const UINT8* File, UINT32 FileLength) {
  const CHAR16* name = u"FuncUpdate_via42h";
  TraceEnter(name);
  if (File == NULL) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  UINT32 fdSize = GetPfatHeaderOffset();
  UINT32 romSize = GetRomSize();
  DebugMessage(0, u" FuncUpdate_via42h\r\n-----+------------\r\n   FD  0x%x\r\n", fdSize);
  BOOLEAN sized = romSize <= fdSize ? CheckEntire(File, FileLength, fdSize) : CheckRegion(File, FileLength, fdSize);
  if (!sized) {
    TraceExit(name, u"Size check failed");
    return FALSE;
  }
  // The exchange reads the image; a region image is shorter than the ROM.
  if (!IsPlatformNameCheckRequired() && !SMI_SkipModelCheckVerify(File, romSize < FileLength ? romSize : FileLength)) {
    TraceExit(name, u"Skip model check failed");
    return FALSE;
  }
  if (!IsSupportPfat()) {
    BOOLEAN legacy = FuncUpdate_via15h(File, fdSize);
    TraceExit(name, legacy ? NULL : u"FuncUpdate_via15h failed");
    return legacy;
  }
  if (!UpdateOemMe()) {
    TraceExit(name, u"UpdateOemMe failed");
    return FALSE;
  }
  if (!FuncUpdate_PFAT(File, FileLength)) {
    SMI_OemOdmCustom2(CUSTOMIZATION_2_AFTER_FLASH, CUSTOMIZATION_2_STATUS_FAILURE);
    TraceExit(name, u"FuncUpdate_PFAT failed");
    return FALSE;
  }
  SMI_OemOdmCustom2(CUSTOMIZATION_2_AFTER_FLASH, CUSTOMIZATION_2_STATUS_SUCCESS);
  SetStatus_16h(COMPLETION_UNCHANGED, COMPLETION_STATUS_ENTIRE);
  TraceExit(name, NULL);
  return TRUE;
}
