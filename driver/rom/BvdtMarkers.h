// Inside the BVDT module: the signatures it searches images for, and
// reads of image bytes that never go past the image's end.
#pragma once
#include "uefi/UefiBaseType.h"

enum BVDT_MARKER {
  BvdtMarkerTable,
  BvdtMarkerModels,
  BvdtMarkerVersions,
  BvdtMarkerReleaseDate,
  BvdtMarkerRomMap,
  BvdtMarkerCount
};

#define BVDT_MARKER_BIT(Marker) (1u << (Marker))

// The first occurrence of every marker whose BVDT_MARKER_BIT is in Wanted,
// found in one pass over the Length bytes of Image. Returns the bits of
// the markers found; ContentOffsets[marker] of each is the offset just
// past it (where its contents begin). The other entries are not written.
UINT32 FindBvdtMarkers(const UINT8* Image, UINTN Length, UINT32 Wanted, UINTN ContentOffsets[BvdtMarkerCount]);
// The same for one marker: TRUE with its content offset (optional).
BOOLEAN FindBvdtMarker(BVDT_MARKER Marker, const UINT8* Image, UINTN Length, UINTN* ContentOffset);

// The byte at Offset, or 0 beyond the end.
UINT8 BvdtImageByte(const UINT8* Image, UINTN Length, UINTN Offset);
// Characters of the text at Offset up to its NUL, Max or the image's end.
UINTN BvdtImageTextLength(const UINT8* Image, UINTN Length, UINTN Offset, UINTN Max);
// Copies at most Max characters of the text at Offset into Field and
// stops after the first NUL; Field is left unterminated when the text
// fills it.
VOID CopyBvdtImageText(const UINT8* Image, UINTN Length, UINTN Offset, CHAR8* Field, UINTN Max);
// Three BCD bytes at Offset as plain numbers; FALSE when they do not fit.
BOOLEAN ReadBvdtBcd3(const UINT8* Image, UINTN Length, UINTN Offset, UINT8* Out);
