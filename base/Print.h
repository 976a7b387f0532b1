// Formatted printing into a caller's buffer, compatible with the firmware
// PrintLib conventions.
//
// BufferSize is in bytes. The output is cut to the buffer and always
// NUL-terminated; a buffer too small for the terminator is left untouched.
// The result is the number of characters written, without the terminator.
//
// Conversions:
//   %s  CHAR16 text, in ASCII output too (each character keeps its low byte)
//   %a  ASCII text
//   %c  CHAR16 character (passed as int)
//   %d %u %x %X         a 32-bit value (int, unsigned int)
//   %ld %lu %lx %lX     a 64-bit value (INT64, UINT64)
//       UINTN is 32 bits on IA-32 and 64 on the host, so callers cast.
//       %x is lower-case hex, %X upper-case; neither pads unless asked.
//   %r  an EFI_STATUS (UINTN) as its name, or as zero-padded hex of UINTN
//       width when it has none
//   %g  an EFI_GUID* as 8-4-4-4-12 upper-case hex
//   %p  a pointer as zero-padded upper-case hex of pointer width
//   %%  a percent sign
// Flags: '-' left-justifies, '0' pads numbers with zeros to the width.
// Width: digits or '*' (an int; negative left-justifies); %r %g %p are
// padded with spaces like texts. Precision: ".N" or ".*" is the most
// characters of a text, or the fewest digits of a number.
// A NULL text prints "<null string>", a NULL GUID "<null guid>"; an
// unknown conversion is printed as written.
#pragma once
#include <stdarg.h>

#include "uefi/UefiBaseType.h"

typedef va_list VA_LIST;
#define VA_START(Marker, Parameter) va_start(Marker, Parameter)
#define VA_ARG(Marker, Type) va_arg(Marker, Type)
#define VA_END(Marker) va_end(Marker)
#define VA_COPY(Destination, Start) va_copy(Destination, Start)

UINTN UnicodeSPrint(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, ...);
UINTN UnicodeVSPrint(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, VA_LIST Marker);
UINTN UnicodeSPrintAsciiFormat(CHAR16* Buffer, UINTN BufferSize, const CHAR8* Format, ...);
UINTN UnicodeVSPrintAsciiFormat(CHAR16* Buffer, UINTN BufferSize, const CHAR8* Format, VA_LIST Marker);

UINTN AsciiSPrint(CHAR8* Buffer, UINTN BufferSize, const CHAR8* Format, ...);
UINTN AsciiVSPrint(CHAR8* Buffer, UINTN BufferSize, const CHAR8* Format, VA_LIST Marker);
UINTN AsciiSPrintUnicodeFormat(CHAR8* Buffer, UINTN BufferSize, const CHAR16* Format, ...);
UINTN AsciiVSPrintUnicodeFormat(CHAR8* Buffer, UINTN BufferSize, const CHAR16* Format, VA_LIST Marker);
