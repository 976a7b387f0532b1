/*
 * Each CHAR16 and ASCII entry point forwards to an overloaded base_text helper, so both character
 * widths share one implementation. The functions differ only in the bound or radix they pass:
 * BASE_MAX_UINTN stands for no limit, while the n and S forms pass the caller's own bound through
 * unchanged.
 */
#include "base/BaseString.h"

#include "base/internal/TextOps.h"

using namespace base_text;

UINTN StrLen(const CHAR16* String) { return Length(String, BASE_MAX_UINTN); }
UINTN AsciiStrLen(const CHAR8* String) { return Length(String, BASE_MAX_UINTN); }

UINTN StrnLenS(const CHAR16* String, UINTN MaxLength) { return Length(String, MaxLength); }
UINTN AsciiStrnLenS(const CHAR8* String, UINTN MaxLength) { return Length(String, MaxLength); }

// Size counts the terminator: a 3-character CHAR16 text gives (3 + 1) * 2 = 8 bytes, while the
// ASCII form gives 4.
UINTN StrSize(const CHAR16* String) { return (StrLen(String) + 1) * sizeof(CHAR16); }
UINTN AsciiStrSize(const CHAR8* String) { return AsciiStrLen(String) + 1; }

INTN StrCmp(const CHAR16* First, const CHAR16* Second) { return Compare(First, Second, BASE_MAX_UINTN); }
INTN AsciiStrCmp(const CHAR8* First, const CHAR8* Second) { return Compare(First, Second, BASE_MAX_UINTN); }

INTN StrnCmp(const CHAR16* First, const CHAR16* Second, UINTN Length) { return Compare(First, Second, Length); }
INTN AsciiStrnCmp(const CHAR8* First, const CHAR8* Second, UINTN Length) { return Compare(First, Second, Length); }

// The plain copy is the n copy with Length BASE_MAX_UINTN, so StrCpyS and StrnCpyS with that
// length return the same status and result.
EFI_STATUS StrCpyS(CHAR16* Destination, UINTN DestMax, const CHAR16* Source) {
  return Copy(Destination, DestMax, Source, BASE_MAX_UINTN);
}
EFI_STATUS AsciiStrCpyS(CHAR8* Destination, UINTN DestMax, const CHAR8* Source) {
  return Copy(Destination, DestMax, Source, BASE_MAX_UINTN);
}

EFI_STATUS StrnCpyS(CHAR16* Destination, UINTN DestMax, const CHAR16* Source, UINTN Length) {
  return Copy(Destination, DestMax, Source, Length);
}
EFI_STATUS AsciiStrnCpyS(CHAR8* Destination, UINTN DestMax, const CHAR8* Source, UINTN Length) {
  return Copy(Destination, DestMax, Source, Length);
}

// Unlike the copies, concatenation takes no character limit, and DestMax is the only bound passed
// on.
EFI_STATUS StrCatS(CHAR16* Destination, UINTN DestMax, const CHAR16* Source) {
  return Concatenate(Destination, DestMax, Source);
}
EFI_STATUS AsciiStrCatS(CHAR8* Destination, UINTN DestMax, const CHAR8* Source) {
  return Concatenate(Destination, DestMax, Source);
}

CHAR16* StrStr(const CHAR16* String, const CHAR16* SearchString) { return Find(String, SearchString); }
CHAR8* AsciiStrStr(const CHAR8* String, const CHAR8* SearchString) { return Find(String, SearchString); }

CHAR16 CharToUpper(CHAR16 Char) { return ToUpper(Char); }
CHAR8 AsciiCharToUpper(CHAR8 Char) { return ToUpper(Char); }
CHAR16 CharToLower(CHAR16 Char) { return ToLower(Char); }
CHAR8 AsciiCharToLower(CHAR8 Char) { return ToLower(Char); }

// The width conversions reuse Copy with mixed source and destination character types, so one
// overloaded helper serves widening, narrowing and same-width copies.
EFI_STATUS AsciiStrToUnicodeStrS(const CHAR8* Source, CHAR16* Destination, UINTN DestMax) {
  return Copy(Destination, DestMax, Source, BASE_MAX_UINTN);
}
EFI_STATUS UnicodeStrToAsciiStrS(const CHAR16* Source, CHAR8* Destination, UINTN DestMax) {
  return Copy(Destination, DestMax, Source, BASE_MAX_UINTN);
}

// The radix is the only difference between the decimal and hex parsers; the header's rules on
// leading blanks, "0x" and saturation apply to both.
UINTN StrDecimalToUintn(const CHAR16* String) { return ToUintn(String, 10); }
UINTN StrHexToUintn(const CHAR16* String) { return ToUintn(String, 16); }
UINTN AsciiStrDecimalToUintn(const CHAR8* String) { return ToUintn(String, 10); }
UINTN AsciiStrHexToUintn(const CHAR8* String) { return ToUintn(String, 16); }
