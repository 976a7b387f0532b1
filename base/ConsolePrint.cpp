/*
 * Formats into a fixed stack buffer of UEFI_PRINT_MAX_CHARS CHAR16 plus a terminator, then writes
 * it to the system table's console output; longer output is cut to fit that buffer.
 */
#include "base/UefiLib.h"
#include "base/UefiGlobals.h"
#include "base/internal/Formatter.h"
#include "uefi/Protocol/SimpleTextOut.h"

namespace {
UINTN PrintToConsole(const VOID* Format, BOOLEAN WideFormat, VA_LIST Marker) {
  // Without a system table or console, nothing is formatted and 0 is returned.
  if (gST == NULL || gST->ConOut == NULL) {
    return 0;
  }
  CHAR16 text[UEFI_PRINT_MAX_CHARS + 1];
  UINTN length = BaseVSPrint(text, sizeof(text), TRUE, Format, WideFormat, Marker);
  gST->ConOut->OutputString(gST->ConOut, text);
  return length;
}
}  // namespace

UINTN Print(const CHAR16* Format, ...) {
  VA_LIST marker;
  VA_START(marker, Format);
  UINTN length = PrintToConsole(Format, TRUE, marker);
  VA_END(marker);
  return length;
}

UINTN AsciiPrint(const CHAR8* Format, ...) {
  VA_LIST marker;
  VA_START(marker, Format);
  UINTN length = PrintToConsole(Format, FALSE, marker);
  VA_END(marker);
  return length;
}
