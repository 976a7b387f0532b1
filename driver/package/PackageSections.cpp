/*
 * Finds the signed sections of a package file and reads the pieces, names and INI text they
 * describe. Each signature is revealed into a stack buffer only for the search, which scans the
 * file bytes from a start offset. A header offset found that way then goes to PackagePieceAt or
 * PackageNameAt, which check it against the file length before reading, so offsets taken from the
 * file can be passed straight in. The image, extraction and resource code use them in that order:
 * find, then read the piece and the name.
 */
#include "driver/package/PackageSections.h"

#include "base/UefiLib.h"
#include "driver/core/BytePattern.h"
#include "driver/core/HiddenBytes.h"
#include "driver/core/PayloadFormat.h"

namespace {
// Indexed by PACKAGE_SECTION, so the entries must stay in the order of that enumeration's values.
constexpr HIDDEN_BYTES kSignatures[] = {
    HideBytes("$ROM_PACK"),
    HideBytes("$INI_PACK"),
    HideBytes("$EXT_PACK"),
    HideBytes("$EXT_RESRC"),
};
// The image headers' signature without its number and "_".
constexpr HIDDEN_BYTES kImageHeaderPrefix = HideBytes("$ROM_P");

// The packing tool rotates left by this many bits.
constexpr UINT8 kIniRotation = 3;

// The match comes back relative to Start; adding Start turns it into an offset within File. A
// Start equal to Length is accepted and leaves an empty range to search.
BOOLEAN FindFrom(const UINT8* File, UINT32 Length, UINT32 Start, const UINT8* Pattern, UINTN PatternLength,
                 UINT32* Offset) {
  if (File == NULL || Start > Length) {
    return FALSE;
  }
  UINTN found = 0;
  if (!FindBytePattern(File + Start, Length - Start, Pattern, PatternLength, &found, NULL)) {
    return FALSE;
  }
  *Offset = Start + (UINT32)found;
  return TRUE;
}
}  // namespace

BOOLEAN FindPackageSection(const UINT8* File, UINT32 Length, PACKAGE_SECTION Section, UINT32 Start,
                           UINT32* Offset) {
  // An out-of-range Section is refused before it indexes the table.
  if ((UINTN)Section >= sizeof(kSignatures) / sizeof(kSignatures[0])) {
    return FALSE;
  }
  UINT8 signature[HIDDEN_BYTES_MAX];
  RevealBytes(kSignatures[Section], signature);
  return FindFrom(File, Length, Start, signature, kSignatures[Section].Length, Offset);
}

BOOLEAN FindPackageImageHeader(const UINT8* File, UINT32 Length, UINT32 Index, UINT32* Offset) {
  // Index 0 has no header of its own: the first image is described by the ROM pack.
  if (Index == 0 || Index >= PACKAGE_MAX_IMAGES) {
    return FALSE;
  }
  UINT8 signature[PACKAGE_SIGNATURE_LENGTH];
  RevealBytes(kImageHeaderPrefix, signature);
  // Two decimal digits, then "_": Index 7 searches for "$ROM_P07_" and Index 42 for "$ROM_P42_".
  // The search always starts at offset 0, so the first such header in the file wins.
  signature[6] = (UINT8)('0' + Index / 10);
  signature[7] = (UINT8)('0' + Index % 10);
  signature[8] = '_';
  return FindFrom(File, Length, 0, signature, PACKAGE_SIGNATURE_LENGTH, Offset);
}

BOOLEAN PackageHeaderFits(UINT32 Length, UINT32 Header, UINT32 HeaderSize) {
  // Subtracting only after Header <= Length keeps Header + HeaderSize from overflowing.
  return Header <= Length && Length - Header >= HeaderSize;
}

BOOLEAN PackagePieceAt(const UINT8* File, UINT32 Length, UINT32 Header, UINT32 HeaderSize, PACKAGE_PIECE* Piece) {
  // The header must reach past the 32-bit size word read below.
  if (File == NULL || HeaderSize < PACKAGE_PIECE_SIZE + 4 || !PackageHeaderFits(Length, Header, HeaderSize)) {
    return FALSE;
  }
  UINT32 offset = ReadLe32(File + Header + PACKAGE_PIECE_OFFSET);
  UINT32 size = ReadLe32(File + Header + PACKAGE_PIECE_SIZE);
  UINT32 room = Length - Header;
  // The piece offset is relative to its header. With Length 1000, Header 100, offset 50 and size
  // 850, room is 900 and 900 - 50 = 850 fits exactly, so the piece starts at 150; a size of 851 is
  // refused.
  if (offset > room || room - offset < size) {
    return FALSE;
  }
  Piece->Offset = Header + offset;
  Piece->Size = size;
  return TRUE;
}

// The name is returned in place, pointing into File, so it lasts only as long as that buffer. It
// must end with a zero inside both FieldSize and the file, else FALSE.
BOOLEAN PackageNameAt(const UINT8* File, UINT32 Length, UINT32 Offset, UINT32 FieldSize, const CHAR8** Name) {
  if (File == NULL || Offset >= Length) {
    return FALSE;
  }
  UINT32 limit = Length - Offset < FieldSize ? Length - Offset : FieldSize;
  for (UINT32 i = 0; i < limit; i++) {
    if (File[Offset + i] == 0) {
      *Name = (const CHAR8*)File + Offset;
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN IsPlainPackageName(const CHAR8* Name) {
  // Refuses empty names, path separators, colons, control characters and names made only of dots
  // such as "." or "..". So "a.bin" passes and "..\x" does not.
  if (Name == NULL || Name[0] == 0) {
    return FALSE;
  }
  BOOLEAN dotsOnly = TRUE;
  for (const CHAR8* c = Name; *c != 0; c++) {
    if (*c == '\\' || *c == '/' || *c == ':' || (UINT8)*c < 0x20 || (UINT8)*c == 0x7F) {
      return FALSE;
    }
    dotsOnly = dotsOnly && *c == '.';
  }
  return !dotsOnly;
}

VOID ShowDamagedPackageSection(const CHAR16* Section) {
  Print(u"\r\nError: package section %s is damaged: it is empty or runs past the end of the file.\r\n", Section);
}

VOID RestorePackageIni(UINT8* Data, UINT32 Size) {
  for (UINT32 i = 0; i < Size; i++) {
    // Rotates each byte right by three bits, undoing the left rotation. For 0x08: 0x08 >> 3 is
    // 0x01 and 0x08 << 5 is 0x100, which the UINT8 cast drops to 0, giving 0x01.
    Data[i] = (UINT8)((Data[i] >> kIniRotation) | (Data[i] << (8 - kIniRotation)));
  }
}
