/*
 * Decodes the container tags, reads unaligned little-endian fields and walks a PE image's headers
 * to the data of its last section, where the container scan starts.
 */
#include "driver/core/PayloadFormat.h"

#include "base/BaseMemory.h"
#include "driver/core/HiddenBytes.h"
#include "uefi/IndustryStandard/PeImage.h"

namespace {
// Indexed by PAYLOAD_TAG, so the entries must follow the enum order.
constexpr HIDDEN_BYTES kTags[PayloadTagCount] = {
    HideBytes("$_KORVAN_DRV_IMG"), HideBytes("$_KORVAN_BIOSIMG"), HideBytes("$_KORVAN_INI_IMG"),
    HideBytes("$_KORVAN_EC_IMG_"), HideBytes("$_KORVAN_ME_IMG_"), HideBytes("$_KORVAN_OEM_ID_"),
    HideBytes("$_PFAT_HDR_IMG__"), HideBytes("$_PFAT_CER_IMG__"), HideBytes("$_KORVAN_BIOSCER"),
    HideBytes("$_KORVAN_BIOSCR2"),
};
}  // namespace

UINT32 ReadLe32(const UINT8* p) {
  return (UINT32)p[0] | ((UINT32)p[1] << 8) | ((UINT32)p[2] << 16) | ((UINT32)p[3] << 24);
}

UINT16 ReadLe16(const UINT8* p) { return (UINT16)(p[0] | (p[1] << 8)); }

VOID AssemblePayloadTag(PAYLOAD_TAG Tag, UINT8 Out[PAYLOAD_TAG_LENGTH]) {
  // An out-of-range tag gives 16 spaces instead of reading past kTags.
  if ((UINTN)Tag >= PayloadTagCount) {
    SetMem(Out, PAYLOAD_TAG_LENGTH, ' ');
    return;
  }
  RevealBytes(kTags[Tag], Out);
}

UINT32 PayloadDataLength(const UINT8* Header) { return ReadLe32(Header + PAYLOAD_DATA_LENGTH_OFFSET); }

BOOLEAN FindLastSectionStart(const UINT8* Image, UINTN Size, UINTN* Offset) {
  if (Image == NULL || Size < sizeof(EFI_IMAGE_DOS_HEADER)) {
    return FALSE;
  }
  UINT32 peOffset = ReadLe32(Image + OFFSET_OF(EFI_IMAGE_DOS_HEADER, e_lfanew));
  UINTN coff = (UINTN)peOffset + 4;  // past the "PE\0\0" signature
  // The 4-byte signature and the file header must fit after peOffset: with Size 0x200 and peOffset
  // 0x1F0 only 0x10 bytes remain, fewer than the 24 needed.
  if (peOffset > Size || Size - peOffset < 4 + sizeof(EFI_IMAGE_FILE_HEADER)) {
    return FALSE;
  }
  UINT16 sections = ReadLe16(Image + coff + OFFSET_OF(EFI_IMAGE_FILE_HEADER, NumberOfSections));
  UINT16 optionalSize = ReadLe16(Image + coff + OFFSET_OF(EFI_IMAGE_FILE_HEADER, SizeOfOptionalHeader));
  if (sections == 0) {
    return FALSE;
  }
  // The section table follows the optional header, whose size comes from the file header rather
  // than being fixed.
  UINTN table = coff + sizeof(EFI_IMAGE_FILE_HEADER) + optionalSize;
  // Offset of the last section header: with three sections it is the table start plus two 40-byte
  // headers.
  UINTN last = table + (UINTN)(sections - 1) * sizeof(EFI_IMAGE_SECTION_HEADER);
  if (last > Size || Size - last < sizeof(EFI_IMAGE_SECTION_HEADER)) {
    return FALSE;
  }
  UINT32 raw = ReadLe32(Image + last + OFFSET_OF(EFI_IMAGE_SECTION_HEADER, PointerToRawData));
  if (raw >= Size) {
    return FALSE;
  }
  *Offset = raw;
  return TRUE;
}
