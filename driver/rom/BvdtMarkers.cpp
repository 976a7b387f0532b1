#include "driver/rom/BvdtMarkers.h"

#include "base/BaseMemory.h"
#include "driver/core/BytePattern.h"
#include "driver/core/HiddenBytes.h"

namespace {
constexpr HIDDEN_BYTES kMarkers[] = {
    HideBytes("$BVDT"), HideBytes("$PRODEX"), HideBytes("$VEREX"), HideBytes("$RDATE"), HideBytes("$TELUX"),
};

UINT8 FromBcd(UINT8 Value) { return (UINT8)((Value >> 4) * 10 + (Value & 0x0F)); }
}  // namespace

BOOLEAN FindBvdtMarker(BVDT_MARKER Marker, const UINT8* Image, UINTN Length, UINTN* ContentOffset) {
  const HIDDEN_BYTES& hidden = kMarkers[Marker];
  UINT8 pattern[HIDDEN_BYTES_MAX];
  RevealBytes(hidden, pattern);
  UINTN offset = 0;
  BOOLEAN found = Image != NULL && FindBytePattern(Image, Length, pattern, hidden.Length, &offset, NULL);
  ZeroMem(pattern, sizeof(pattern));
  if (found && ContentOffset != NULL) {
    *ContentOffset = offset + hidden.Length;
  }
  return found;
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
  if (Offset > Length || Length - Offset < 3) {
    return FALSE;
  }
  for (UINTN i = 0; i < 3; i++) {
    Out[i] = FromBcd(Image[Offset + i]);
  }
  return TRUE;
}
