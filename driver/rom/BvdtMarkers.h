// Inside the BVDT module: the signatures it searches images for, and
// reads of image bytes that never go past the image's end.
#pragma once
#include "uefi/UefiBaseType.h"

enum BVDT_MARKER { BvdtMarkerTable, BvdtMarkerModels, BvdtMarkerVersions, BvdtMarkerReleaseDate, BvdtMarkerRomMap };

// The first occurrence of Marker in the Length bytes of Image: TRUE with
// the offset just past it (where its contents begin).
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
