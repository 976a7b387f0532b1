/*
 * Formats one line into a fixed stack buffer of 256 characters and sends it to the console or to
 * the debug log at level 0 or 4, as Output selects.
 */
#include "base/Print.h"
#include "base/UefiLib.h"
#include "driver/core/Debug.h"
#include "driver/rom/RomMaps.h"

namespace {
#define ROM_MAP_LINE_CHARS 256
}  // namespace

VOID PrintRomMapLine(ROM_MAP_OUTPUT Output, const CHAR16* Format, ...) {
  CHAR16 line[ROM_MAP_LINE_CHARS];
  VA_LIST marker;
  VA_START(marker, Format);
  UnicodeVSPrint(line, sizeof(line), Format, marker);
  VA_END(marker);
  if (Output == RomMapOnConsole) {
    Print(u"%s", line);
  } else {
    DebugMessage(Output == RomMapInDebugLogAtLevel0 ? 0 : 4, u"%s", line);
  }
}
