/*
 * Writes text to the console through the system table's text output. A long format is built in one
 * 4096-byte buffer and printed in pieces of 300 characters. Attribute, cursor and visibility calls
 * do nothing when there is no console. A framed box is a long print between a change of attribute
 * and a return to white on black.
 */
#include "driver/core/Console.h"

#include "base/BaseMemory.h"
#include "base/BaseString.h"
#include "base/MemoryAllocation.h"
#include "base/UefiGlobals.h"

namespace {
// Works on a copy: a format is normally a constant the driver may not write.
CHAR16* FormatWithoutCrBeforeLf(const CHAR16* Format) {
  // StrSize counts the terminator, so the copy ends with it and the loop below stops there.
  CHAR16* copy = (CHAR16*)AllocateCopyPool(StrSize(Format), Format);
  if (copy == NULL) {
    return NULL;
  }
  CHAR16* to = copy;
  for (const CHAR16* from = copy; *from != 0; from++) {
    // Compacting in place works because to never runs ahead of from. "a\r\nb" becomes "a\nb",
    // while a CR with no LF after it stays.
    if (!(from[0] == u'\r' && from[1] == u'\n')) {
      *to++ = *from;
    }
  }
  *to = 0;
  return copy;
}

BOOLEAN HasConsole() { return gST != NULL && gST->ConOut != NULL; }
}  // namespace

VOID PrintLongTextV(const CHAR16* Format, VA_LIST Marker) {
  if (Format == NULL) {
    return;
  }
  CHAR16* format = FormatWithoutCrBeforeLf(Format);
  CHAR16* text = (CHAR16*)AllocateZeroPool(LONG_TEXT_BUFFER_SIZE);
  if (format != NULL && text != NULL) {
    UnicodeVSPrint(text, LONG_TEXT_BUFFER_SIZE, format, Marker);
    for (const CHAR16* rest = text; *rest != 0;) {
      // The piece is zero-filled, so the copied characters end with a terminator. 800 bytes hold
      // 400 characters, more than the 300 copied.
      CHAR16 piece[LONG_TEXT_PIECE_BUFFER_SIZE / sizeof(CHAR16)] = {};
      // StrnLenS stops at 300 characters or at the end of the text, so a 650-character text prints
      // as 300, 300 and 50.
      UINTN length = StrnLenS(rest, LONG_TEXT_PIECE_CHARS);
      CopyMem(piece, rest, length * sizeof(CHAR16));
      Print(u"%s", piece);
      rest += length;
    }
  }
  FreePool(text);
  FreePool(format);
}

VOID PrintLongText(const CHAR16* Format, ...) {
  VA_LIST marker;
  VA_START(marker, Format);
  PrintLongTextV(Format, marker);
  VA_END(marker);
}

VOID PrintFramedBox(UINTN Attribute, const CHAR16* Box, ...) {
  SetConsoleAttribute(Attribute);
  VA_LIST marker;
  VA_START(marker, Box);
  PrintLongTextV(Box, marker);
  VA_END(marker);
  SetConsoleAttribute(CONSOLE_NORMAL_ATTRIBUTE);
  Print(u"\r\n");
}

VOID SetConsoleAttribute(UINTN Attribute) {
  if (HasConsole()) {
    gST->ConOut->SetAttribute(gST->ConOut, Attribute);
  }
}

VOID SetConsoleCursor(UINTN Column, UINTN Row) {
  if (HasConsole()) {
    gST->ConOut->SetCursorPosition(gST->ConOut, Column, Row);
  }
}

VOID ShowConsoleCursor(BOOLEAN Visible) {
  if (HasConsole()) {
    gST->ConOut->EnableCursor(gST->ConOut, Visible);
  }
}
