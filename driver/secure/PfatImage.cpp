// A PFAT image file: BIOS data from offset 0, then a "$PFATHDR" and a
// "$PFATCER" section somewhere after it; valid when the checksum the
// certificate section carries matches the file.
#include "base/UefiLib.h"
#include "driver/core/BytePattern.h"
#include "driver/core/Debug.h"
#include "driver/core/HiddenBytes.h"
#include "driver/core/PayloadFormat.h"
#include "driver/secure/Pfat.h"
#include "driver/secure/PfatCalls.h"

namespace {
constexpr UINT32 kMagicLength = 8;
constexpr UINT32 kCount = 12;
constexpr UINT32 kEntrySize = 16;
constexpr UINT32 kValue = 20;
// Kept hidden: a capsule carries a copy of this driver, whose constant
// data must not pass for a PFAT section.
constexpr HIDDEN_BYTES kHeaderMagic = HideBytes("$PFATHDR");
constexpr HIDDEN_BYTES kCertificateMagic = HideBytes("$PFATCER");

BOOLEAN FindMagic(const UINT8* File, UINT32 Length, const HIDDEN_BYTES& Magic, UINT32* Offset) {
  UINT8 magic[kMagicLength];
  RevealBytes(Magic, magic);
  UINTN offset = 0;
  if (!FindBytePattern(File, Length, magic, kMagicLength, &offset, NULL)) {
    return FALSE;
  }
  *Offset = (UINT32)offset;
  return TRUE;
}

// Sums the file up to the end of the certificate section, or to the end
// of the file when that comes first, with the checksum field as 0. A
// certificate header cut off by the end of the file holds no checksum:
// the image is then not valid.
BOOLEAN VerifyChecksum(const UINT8* File, UINT32 Length, UINT32 Offset, UINT32* Stored, UINT32* Computed) {
  PFAT_SECTION_INFO certificate = {};
  BOOLEAN complete = ReadPfatSection(File + Offset, Length - Offset, &certificate);
  UINT64 end = (UINT64)Offset + (UINT64)certificate.EntrySize * certificate.Count + PFAT_SECTION_HEADER_BYTES;
  if (!complete || end > Length) {
    end = Length;
  }
  UINT64 fieldStart = (UINT64)Offset + kValue;
  UINT32 sum = 0;
  for (UINT64 i = 0; i < end; i++) {
    if (!complete || i < fieldStart || i >= fieldStart + 4) {
      sum += File[i];
    }
  }
  *Stored = certificate.Value;
  *Computed = sum;
  return complete && sum == certificate.Value;
}
}  // namespace

BOOLEAN ReadPfatSection(const UINT8* Section, UINT64 Available, PFAT_SECTION_INFO* Info) {
  if (Section == NULL || Available < PFAT_SECTION_HEADER_BYTES) {
    *Info = PFAT_SECTION_INFO{};
    return FALSE;
  }
  Info->Count = ReadLe32(Section + kCount);
  Info->EntrySize = ReadLe32(Section + kEntrySize);
  Info->Value = ReadLe32(Section + kValue);
  return TRUE;
}

BOOLEAN FindPfatHeader(const UINT8* File, UINT32 Length, UINT32* Offset) {
  return File != NULL && FindMagic(File, Length, kHeaderMagic, Offset);
}

BOOLEAN IsPfatImage() { return gPfat.Image.IsPfatImage; }

UINT32 GetPfatHeaderOffset() { return gPfat.Image.HeaderOffset; }

BOOLEAN ProcessPfatImage(const UINT8* File, UINT32 FileLength) {
  const CHAR16* name = u"ProcessPfatImage";
  TraceEnter(name);
  PFAT_IMAGE_STATE* image = &gPfat.Image;
  *image = PFAT_IMAGE_STATE{};
  image->Processed = TRUE;
  if (File == NULL || FileLength == 0) {
    TraceExit(name, u"Input buffer is NULL");
    return FALSE;
  }
  if (!FindMagic(File, FileLength, kHeaderMagic, &image->HeaderOffset)) {
    TraceExit(name, u"Not PFAT image");
    return FALSE;
  }
  image->IsPfatImage = TRUE;
  if (!FindMagic(File, FileLength, kCertificateMagic, &image->CertificateOffset)) {
    TraceExit(name, u"Unsigned PFAT image");
    return FALSE;
  }
  image->Signed = TRUE;
  UINT32 stored = 0;
  UINT32 computed = 0;
  image->Valid = VerifyChecksum(File, FileLength, image->CertificateOffset, &stored, &computed);
  DebugMessage(4, u" Image checksum = 0x%lx\r\n Calculate checksum = 0x%lx\r\n PFAT image valid = %d\r\n",
               (UINT64)stored, (UINT64)computed, (UINT32)image->Valid);
  TraceExit(name, image->Valid ? u"Valid PFAT image" : u"Checksum incorrect");
  return TRUE;
}

BOOLEAN CheckPfatImageValid() {
  if (!gPfat.Image.Signed) {
    Print(u"Error: PFAT is not signed\r\n");
    return FALSE;
  }
  if (!gPfat.Image.Valid) {
    Print(u"Error: PFAT image NOT valid.\r\n");
    return FALSE;
  }
  return TRUE;
}
