// The BVDT of an image: dates, the fixed model name and version fields,
// and the per-model lists of "$PRODEX" and "$VEREX".
#include "base/BaseMemory.h"
#include "driver/core/Debug.h"
#include "driver/rom/Bvdt.h"
#include "driver/rom/BvdtMarkers.h"

namespace {
const CHAR16 kName[] = u"GetBvdtInfoFromBuffer";
// Most characters of an image's own text a debug line shows.
const UINTN kShownMax = 1024;

// Splits the list after a "$PRODEX" or "$VEREX" mark at each "," into
// Slots; empty pieces name nothing. The image is only read.
VOID ReadBvdtList(const UINT8* Image, UINTN Length, UINTN Offset, CHAR8 (*Slots)[BVDT_SLOT_SIZE]) {
  UINTN slot = 0;
  UINTN at = Offset;
  while (slot < BVDT_SLOTS && at < Length && Image[at] != 0) {
    UINTN piece = 0;
    while (at + piece < Length && Image[at + piece] != 0 && Image[at + piece] != ',') {
      piece++;
    }
    if (piece > 0) {
      UINTN kept = piece < BVDT_SLOT_SIZE ? piece : BVDT_SLOT_SIZE;
      ZeroMem(Slots[slot], BVDT_SLOT_SIZE);
      CopyMem(Slots[slot], Image + at, kept);
      slot++;
    }
    at += piece;
    if (at < Length && Image[at] == ',') {
      at++;
    }
  }
}

// The fixed field at Offset into Default and slot 0, with its debug lines.
VOID ReadBvdtText(const UINT8* Image, UINTN Length, UINTN Offset, CHAR8* Default, UINTN Width, CHAR8* Slot0,
                  const CHAR16* Label) {
  UINTN shown = BvdtImageTextLength(Image, Length, Offset, kShownMax);
  CopyBvdtImageText(Image, Length, Offset, Default, Width);
  CopyBvdtImageText(Image, Length, Offset, Slot0, Width);
  DebugMessage(4, u" %s: %.*a\r\n", Label, (int)shown, shown > 0 ? (const CHAR8*)Image + Offset : "");
  DebugMessage(4, u" %s[Default]: %.*a\r\n", Label, (int)BvdtFieldLength(Default, Width), Default);
  DebugMessage(4, u" %s[0]: %.*a\r\n", Label, (int)BvdtFieldLength(Slot0, BVDT_SLOT_SIZE), Slot0);
}
}  // namespace

UINTN BvdtFieldLength(const CHAR8* Field, UINTN Width) {
  UINTN count = 0;
  while (Field != NULL && count < Width && Field[count] != 0) {
    count++;
  }
  return count;
}

BOOLEAN GetBvdtInfoFromBuffer(const UINT8* Image, UINTN ImageLength, BVDT_INFO* Info) {
  TraceEnter(kName);
  if (Info != NULL) {
    ZeroMem(Info, sizeof(*Info));
  }
  if (Image == NULL) {
    TraceExit(kName, u"Input buffer is NULL");
    return FALSE;
  }
  // One pass over the image finds the table and the optional blocks.
  const UINT32 wanted = Info == NULL ? BVDT_MARKER_BIT(BvdtMarkerTable)
                                     : BVDT_MARKER_BIT(BvdtMarkerTable) | BVDT_MARKER_BIT(BvdtMarkerModels) |
                                           BVDT_MARKER_BIT(BvdtMarkerVersions) |
                                           BVDT_MARKER_BIT(BvdtMarkerReleaseDate);
  UINTN at[BvdtMarkerCount];
  const UINT32 found = FindBvdtMarkers(Image, ImageLength, wanted, at);
  if ((found & BVDT_MARKER_BIT(BvdtMarkerTable)) == 0) {
    TraceExit(kName, u"BVDT not found");
    return FALSE;
  }
  if (Info == NULL) {
    TraceExit(kName, NULL);
    return TRUE;
  }
  // Offsets of the table count from the start of its mark.
  const UINTN table = at[BvdtMarkerTable] - BVDT_DATE_MARK;
  Info->Found = 1;
  if (BvdtImageByte(Image, ImageLength, table + BVDT_DATE_MARK) == '$' &&
      ReadBvdtBcd3(Image, ImageLength, table + BVDT_DATE, Info->BuildDate)) {
    DebugMessage(4, u" Build Date: 20%02d-%02d-%02d\r\n", (UINT32)Info->BuildDate[0], (UINT32)Info->BuildDate[1],
                 (UINT32)Info->BuildDate[2]);
  }
  if (BvdtImageByte(Image, ImageLength, table + BVDT_TIME_MARK) == '$' &&
      ReadBvdtBcd3(Image, ImageLength, table + BVDT_TIME, Info->BuildTime)) {
    DebugMessage(4, u" Build Time: %02d:%02d:%02d\r\n", (UINT32)Info->BuildTime[0], (UINT32)Info->BuildTime[1],
                 (UINT32)Info->BuildTime[2]);
  }
  if (BvdtImageByte(Image, ImageLength, table + BVDT_MODEL_NAME_MARK) == '$') {
    ReadBvdtText(Image, ImageLength, table + BVDT_MODEL_NAME, Info->ModelNameDefault, BVDT_MODEL_NAME_DEFAULT_SIZE,
                 Info->ModelName[0], u"Model Name");
  }
  if (BvdtImageByte(Image, ImageLength, table + BVDT_VERSION_MARK) == '$') {
    ReadBvdtText(Image, ImageLength, table + BVDT_VERSION, Info->VersionDefault, BVDT_VERSION_DEFAULT_SIZE,
                 Info->Version[0], u"Version");
  }
  if ((found & BVDT_MARKER_BIT(BvdtMarkerModels)) != 0) {
    ReadBvdtList(Image, ImageLength, at[BvdtMarkerModels], Info->ModelName);
  }
  if ((found & BVDT_MARKER_BIT(BvdtMarkerVersions)) != 0) {
    ReadBvdtList(Image, ImageLength, at[BvdtMarkerVersions], Info->Version);
  }
  if ((found & BVDT_MARKER_BIT(BvdtMarkerReleaseDate)) != 0) {
    ReadBvdtBcd3(Image, ImageLength, at[BvdtMarkerReleaseDate], Info->ReleaseDate);
  }
  TraceExit(kName, NULL);
  return TRUE;
}
