/*
 * Every entry point funnels into BaseVSPrint, choosing CHAR16 or ASCII output with the first flag
 * and the format's width with the second; the V forms take an already started list.
 */
#include "base/Print.h"

#include "base/internal/Formatter.h"

// BufferSize stays in bytes, and BaseVSPrint divides it by the output character size.
UINTN UnicodeVSPrint(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, VA_LIST Marker) {
  return BaseVSPrint(Buffer, BufferSize, TRUE, Format, TRUE, Marker);
}

UINTN UnicodeVSPrintAsciiFormat(CHAR16* Buffer, UINTN BufferSize, const CHAR8* Format, VA_LIST Marker) {
  return BaseVSPrint(Buffer, BufferSize, TRUE, Format, FALSE, Marker);
}

// A 10-byte buffer holds 9 ASCII characters plus terminator; the Unicode forms fit only 4.
UINTN AsciiVSPrint(CHAR8* Buffer, UINTN BufferSize, const CHAR8* Format, VA_LIST Marker) {
  return BaseVSPrint(Buffer, BufferSize, FALSE, Format, FALSE, Marker);
}

UINTN AsciiVSPrintUnicodeFormat(CHAR8* Buffer, UINTN BufferSize, const CHAR16* Format, VA_LIST Marker) {
  return BaseVSPrint(Buffer, BufferSize, FALSE, Format, TRUE, Marker);
}

// The variadic forms differ only in which V form they hand the list to.
#define BASE_PRINT_VARIADIC(Name, VName, CharType, FormatType)              \
  UINTN Name(CharType* Buffer, UINTN BufferSize, const FormatType* Format, ...) { \
    VA_LIST marker;                                                          \
    VA_START(marker, Format);                                                \
    UINTN n = VName(Buffer, BufferSize, Format, marker);                     \
    VA_END(marker);                                                          \
    return n;                                                                \
  }

// Each expansion opens the list after Format, hands it to the V form and closes it before
// returning the character count.
BASE_PRINT_VARIADIC(UnicodeSPrint, UnicodeVSPrint, CHAR16, CHAR16)
BASE_PRINT_VARIADIC(UnicodeSPrintAsciiFormat, UnicodeVSPrintAsciiFormat, CHAR16, CHAR8)
BASE_PRINT_VARIADIC(AsciiSPrint, AsciiVSPrint, CHAR8, CHAR8)
BASE_PRINT_VARIADIC(AsciiSPrintUnicodeFormat, AsciiVSPrintUnicodeFormat, CHAR8, CHAR16)
