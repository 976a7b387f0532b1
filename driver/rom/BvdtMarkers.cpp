/*
 * Finds the BVDT signatures in an image and reads image bytes without going past its Length. The
 * markers are stored hidden, and only the wanted ones are revealed into a local table. One forward
 * pass jumps from each '$' to the next and tests every marker still missing there, so each bit
 * reports a first occurrence.
 */
#include "driver/rom/BvdtMarkers.h"

#include "base/BaseMemory.h"
#include "driver/core/HiddenBytes.h"

namespace {
constexpr HIDDEN_BYTES kMarkers[BvdtMarkerCount] = {
    HideBytes("$BVDT"), HideBytes("$PRODEX"), HideBytes("$VEREX"), HideBytes("$RDATE"), HideBytes("$TELUX"),
};
const UINT8 kMarkerStart = '$';

constexpr bool EveryMarkerStartsWith(UINT8 First) {
  for (const HIDDEN_BYTES& marker : kMarkers) {
    if ((UINT8)(marker.Encoded[0] ^ HiddenBytesMask(0)) != First) {
      return false;
    }
  }
  return true;
}
// One scan for the shared first byte serves every marker.
static_assert(EveryMarkerStartsWith(kMarkerStart), "BVDT markers share their first byte");

UINT8 FromBcd(UINT8 Value) { return (UINT8)((Value >> 4) * 10 + (Value & 0x0F)); }
}  // namespace

UINT32 FindBvdtMarkers(const UINT8* Image, UINTN Length, UINT32 Wanted, UINTN ContentOffsets[BvdtMarkerCount]) {
  // Bits above the five defined markers are dropped: BVDT_MARKER_BIT(5) - 1 is 0x1F.
  Wanted &= BVDT_MARKER_BIT(BvdtMarkerCount) - 1;
  if (Image == NULL || Wanted == 0) {
    return 0;
  }
  UINT8 patterns[BvdtMarkerCount][HIDDEN_BYTES_MAX];
  for (UINT32 m = 0; m < BvdtMarkerCount; m++) {
    if ((Wanted & BVDT_MARKER_BIT(m)) != 0) {
      // Patterns of unwanted markers stay unfilled, and the Wanted test at the compare runs first,
      // so they are never read.
      RevealBytes(kMarkers[m], patterns[m]);
    }
  }
  UINT32 found = 0;
  UINTN at = 0;
  while (found != Wanted && at < Length) {
    const UINT8* hit = (const UINT8*)ScanMem8(Image + at, Length - at, kMarkerStart);
    if (hit == NULL) {
      break;
    }
    at = (UINTN)(hit - Image);
    for (UINT32 m = 0; m < BvdtMarkerCount; m++) {
      const UINTN length = kMarkers[m].Length;
      // A marker that would run past the end is not compared, and found bits keep later copies
      // from replacing the first.
      if ((Wanted & ~found & BVDT_MARKER_BIT(m)) != 0 && Length - at >= length &&
          CompareMem(Image + at, patterns[m], length) == 0) {
        ContentOffsets[m] = at + length;
        found |= BVDT_MARKER_BIT(m);
      }
    }
    // Steps past this '$' so the next scan cannot return it again.
    at++;
  }
  ZeroMem(patterns, sizeof(patterns));
  return found;
}

BOOLEAN FindBvdtMarker(BVDT_MARKER Marker, const UINT8* Image, UINTN Length, UINTN* ContentOffset) {
  UINTN offsets[BvdtMarkerCount];
  if (FindBvdtMarkers(Image, Length, BVDT_MARKER_BIT(Marker), offsets) == 0) {
    return FALSE;
  }
  if (ContentOffset != NULL) {
    *ContentOffset = offsets[Marker];
  }
  return TRUE;
}

UINT8 BvdtImageByte(const UINT8* Image, UINTN Length, UINTN Offset) { return Offset < Length ? Image[Offset] : 0; }

UINTN BvdtImageTextLength(const UINT8* Image, UINTN Length, UINTN Offset, UINTN Max) {
  UINTN count = 0;
  while (count < Max && Offset + count < Length && Image[Offset + count] != 0) {
    count++;
  }
  return count;
}

VOID CopyBvdtImageText(const UINT8* Image, UINTN Length, UINTN Offset, CHAR8* Field, UINTN Max) {
  UINTN count = BvdtImageTextLength(Image, Length, Offset, Max);
  if (count > 0) {
    CopyMem(Field, Image + Offset, count);
  }
  if (count < Max) {
    Field[count] = 0;
  }
}

BOOLEAN ReadBvdtBcd3(const UINT8* Image, UINTN Length, UINTN Offset, UINT8* Out) {
  // Offset is checked first so Length - Offset cannot wrap; with Length 10 and Offset 8 only two
  // bytes remain and the read fails.
  if (Offset > Length || Length - Offset < 3) {
    return FALSE;
  }
  for (UINTN i = 0; i < 3; i++) {
    Out[i] = FromBcd(Image[Offset + i]);
  }
  return TRUE;
}
