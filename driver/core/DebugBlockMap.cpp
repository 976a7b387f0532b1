/*
 * Keeps the block writer's reports in an array and writes each 128 of them to the debug log as
 * eight text lines. Each block's other facts come from the installed provider through small
 * wrappers. These answer zero, FALSE or no region when the provider or the needed member is
 * absent. The array's size is fixed from the provider's block count at the first report, after
 * which the legend is written once.
 */
#include "driver/core/DebugBlockMap.h"

#include "base/MemoryAllocation.h"
#include "base/Print.h"
#include "driver/core/Debug.h"
#include "driver/core/PoolMemory.h"

BLOCK_MAP_STATE gBlockMap;

namespace {
#define BLOCK_MAP_COLUMN_CHARS 19
#define BLOCK_MAP_LINE_CHARS 140
#define BLOCK_MAP_BASE32_DIGITS 32

// Region types as one base-32 digit; a type beyond the alphabet shows "?".
CHAR16 Base32Digit(UINT8 Value) {
  // Digits run 0-9 then a-v. 0Fh shows "f", 17h shows "n" and 1Fh shows "v".
  if (Value >= BLOCK_MAP_BASE32_DIGITS) {
    return u'?';
  }
  return Value < 10 ? (CHAR16)(u'0' + Value) : (CHAR16)(u'a' + Value - 10);
}

const BLOCK_MAP_PROVIDER* Facts() { return gBlockMap.Provider; }

UINT32 BlockCount() { return Facts() && Facts()->GetBlockCount ? Facts()->GetBlockCount() : 0; }
UINT32 RomBase() { return Facts() && Facts()->GetRomBase ? Facts()->GetRomBase() : 0; }

BOOLEAN IsReserved(UINT32 Address) {
  return Facts() && Facts()->GetBlockStatusAt && Facts()->GetBlockStatusAt(Address) != 0;
}

BOOLEAN RegionTypeAt(UINT32 Address, UINT8* Type) {
  return Facts() && Facts()->GetRegionTypeAt && Facts()->GetRegionTypeAt(Address, Type);
}

// TRUE only when all three external members are installed, so ExternalRegionAt calls its two
// lookups without checking them.
BOOLEAN HasExternalRegions() {
  return Facts() && Facts()->HasExternalRegions && Facts()->GetExternalRegionTypeAt && Facts()->GetExternalRegionName &&
         Facts()->HasExternalRegions();
}

// The external region name at Address, or NULL.
const CHAR16* ExternalRegionAt(UINT32 Address) {
  UINT8 type = 0;
  if (!Facts()->GetExternalRegionTypeAt(Address, &type)) {
    return NULL;
  }
  const CHAR16* name = Facts()->GetExternalRegionName(type);
  // An empty name tells a typed region without a name apart from no region at all. FormatLine
  // shows the first case as a space.
  return name != NULL ? name : u"";
}

VOID WriteLegend() {
  DebugMessage(4, u" Hex |base32\r\n-----+------\r\n");
  // Lists the types 0Fh through 1Fh with their digits. The loop ends when value reaches 20h.
  for (UINT8 value = 0x0F; value <= 0x1F; value++) {
    DebugMessage(4, u"%3Xh |  %c\r\n", (UINT32)value, (UINT32)Base32Digit(value));
  }
}

// "........ - ........": one cell per block of the line.
VOID FillColumn(CHAR16 (&Column)[BLOCK_MAP_COLUMN_CHARS + 1], const CHAR16 (&Cells)[BLOCK_MAP_LINE_BLOCKS]) {
  UINTN at = 0;
  for (UINTN i = 0; i < BLOCK_MAP_LINE_BLOCKS; i++) {
    // A " - " goes in after the eighth cell, so 16 cells plus 3 separator characters fill the
    // 19-character column.
    if (i == BLOCK_MAP_LINE_BLOCKS / 2) {
      Column[at++] = u' ';
      Column[at++] = u'-';
      Column[at++] = u' ';
    }
    Column[at++] = Cells[i];
  }
  Column[at] = 0;
}

// One line of sixteen blocks starting at entry First, written at Line.
VOID FormatLine(UINT32 First, CHAR16* Line, UINTN LineSize) {
  const BLOCK_MAP_ENTRY* entries = gBlockMap.Entries + First;
  // The four rows of cells are: reservation, reported status, ROM-map type digit, and the first
  // letter of the external region name.
  CHAR16 cells[4][BLOCK_MAP_LINE_BLOCKS];
  BOOLEAN external = HasExternalRegions();
  const CHAR16* lastName = u"";
  BOOLEAN uniform = TRUE;
  for (UINTN i = 0; i < BLOCK_MAP_LINE_BLOCKS; i++) {
    UINT32 address = entries[i].Address;
    UINT8 type = 0;
    cells[0][i] = IsReserved(address) ? u'R' : u'.';
    cells[1][i] = (CHAR16)entries[i].Status;
    cells[2][i] = RegionTypeAt(address, &type) ? Base32Digit(type) : u'.';
    const CHAR16* name = external ? ExternalRegionAt(address) : NULL;
    cells[3][i] = name == NULL ? u'.' : (name[0] != 0 ? name[0] : u' ');
    if (name != NULL) {
      lastName = name;
    }
    // Holds only when all sixteen name cells match the first one. The name column then shows the
    // whole last name padded to 16 characters, instead of single letters.
    uniform = uniform && cells[3][i] == cells[3][0];
  }
  CHAR16 columns[4][BLOCK_MAP_COLUMN_CHARS + 1];
  for (UINTN c = 0; c < 4; c++) {
    FillColumn(columns[c], cells[c]);
  }
  if (!external) {
    // Without external regions, the fourth column is left empty.
    columns[3][0] = 0;
  } else if (uniform) {
    UnicodeSPrint(columns[3], sizeof(columns[3]), u"[ %-16s]", lastName);
  }
  // The first field is the line's first block as an offset from the ROM base, the second its
  // address. For example, address FFA10000 with base FF000000 prints "  a10000".
  UnicodeSPrint(Line, LineSize, u"[ %8x ] %08x:              %s    %s    %s    %s\r\n", entries[0].Address - RomBase(),
                entries[0].Address, columns[0], columns[1], columns[2], columns[3]);
}

// The last 128 reports as one message of eight lines.
VOID WriteGroup() {
  // Room for eight lines of 140 characters. Each FormatLine gets only the space left after the
  // text already written.
  CHAR16 text[BLOCK_MAP_GROUP / BLOCK_MAP_LINE_BLOCKS * BLOCK_MAP_LINE_CHARS];
  UINTN used = 0;
  // Runs only when Count is a multiple of 128, so first starts 128 entries back. At Count 256 it
  // formats entries 128 to 255 in steps of 16.
  for (UINT32 first = gBlockMap.Count - BLOCK_MAP_GROUP; first < gBlockMap.Count; first += BLOCK_MAP_LINE_BLOCKS) {
    FormatLine(first, text + used, sizeof(text) - used * sizeof(CHAR16));
    while (text[used] != 0) {
      used++;
    }
  }
  DebugMessage(4, u"%s", text);
  // A blank line follows every second group, that is, after each 256 reports.
  if (gBlockMap.Count % (2 * BLOCK_MAP_GROUP) == 0) {
    DebugMessage(4, u"\r\n");
  }
}
}  // namespace

VOID ResetBlockMap() { gBlockMap = BLOCK_MAP_STATE{}; }

VOID ReleaseBlockMap() {
  ReleaseMemory(&gBlockMap.Entries);
  gBlockMap.Capacity = 0;
}

VOID SetBlockMapProvider(const BLOCK_MAP_PROVIDER* Provider) { gBlockMap.Provider = Provider; }

VOID LogBlockStatus(UINT32 Address, CHAR16 Status) {
  if (!IsDebugOutputOn()) {
    return;
  }
  if (gBlockMap.Entries == NULL) {
    UINT32 blocks = BlockCount();
    // One more than the block count, capped at 4096. For example, 2048 blocks give room for 2049
    // reports, and a count of 0 gives room for one.
    UINT32 capacity = (blocks < BLOCK_MAP_MAX_BLOCKS ? blocks : BLOCK_MAP_MAX_BLOCKS) + 1;
    gBlockMap.Entries = (BLOCK_MAP_ENTRY*)AllocateZeroPool((UINTN)capacity * sizeof(BLOCK_MAP_ENTRY));
    if (gBlockMap.Entries == NULL) {
      return;
    }
    gBlockMap.Capacity = capacity;
    WriteLegend();
  }
  // Reports beyond the capacity are dropped. Entries are printed only as full groups of 128, so
  // those after the last full group stay in the array.
  if (gBlockMap.Count >= gBlockMap.Capacity) {
    return;
  }
  gBlockMap.Entries[gBlockMap.Count].Address = Address;
  gBlockMap.Entries[gBlockMap.Count].Status = (UINT16)Status;
  gBlockMap.Count++;
  if (gBlockMap.Count % BLOCK_MAP_GROUP == 0) {
    WriteGroup();
  }
}
