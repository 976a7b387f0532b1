// The formatter through all four entry points: each row is printed with
// UnicodeSPrint, AsciiSPrint, UnicodeSPrintAsciiFormat and
// AsciiSPrintUnicodeFormat, and every one must give the expected text and
// return its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <string>

#include "base/Print.h"

namespace {

// Narrows each UTF-16 unit by truncation; it is applied here only to ASCII output.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Prints through one entry point into a roomy buffer; the result must be
// as long as the count it returns.
template <typename Out, typename Fmt, typename... Args>
std::string Via(UINTN (*sprint)(Out*, UINTN, const Fmt*, ...), const Fmt* format, Args... args) {
  // sizeof gives bytes: 256 for CHAR8 and 512 for CHAR16. This matches the cut tests, which treat
  // BufferSize as a byte count.
  Out buffer[256];
  UINTN n = sprint(buffer, sizeof(buffer), format, args...);
  // The count returned must be the terminated length in characters, not in bytes.
  EXPECT_EQ(n, std::char_traits<Out>::length(buffer));
  return std::string(buffer, buffer + n);
}

// Each entry point is held as a capture-free lambda, so a row is plain data for the parameterised
// test.
struct PrintRow {
  const char* Name;
  std::string Expected;
  std::string (*Unicode)();
  std::string (*Ascii)();
  std::string (*UnicodeAsciiFormat)();
  std::string (*AsciiUnicodeFormat)();
};

// One row: the same format (as both literal kinds) and arguments for all
// four entry points.
#define ROW(name, expected, format, ...)                                              \
  PrintRow {                                                                          \
    name, expected, [] { return Via(UnicodeSPrint, u"" format, __VA_ARGS__); },       \
        [] { return Via(AsciiSPrint, format, __VA_ARGS__); },                         \
        [] { return Via(UnicodeSPrintAsciiFormat, format, __VA_ARGS__); },            \
        [] { return Via(AsciiSPrintUnicodeFormat, u"" format, __VA_ARGS__); }         \
  }

// Printed as 8-4-4 hex digits for the three fields, then the eight bytes as 4 and 12 hex digits,
// in upper case.
const EFI_GUID kGuid = {0x530D4469, 0x5683, 0x4EAD, {0xAF, 0x79, 0x54, 0xD1, 0x88, 0x2B, 0x8A, 0x35}};
// Unknown codes print as hex at UINTN width. ENCODE_ERROR sets the top bit, so 0x63 gives 16
// digits on 64-bit hosts and 8 on 32-bit ones.
const std::string kUnknownStatus = sizeof(UINTN) == 8 ? "8000000000000063" : "80000063";
// %p pads the address with zeros to the full pointer width.
const std::string kPointer = sizeof(VOID*) == 8 ? "0000000000001234" : "00001234";

// Each row names the rule it checks. %-48s pads the 8-character "41 42 43" with 40 spaces. A bare
// \n or \n\r in the format becomes \r\n, while a \n inside a %a argument is copied unchanged. The
// trailing %a with an empty argument only gives those rows an argument. Width is a minimum, so
// 0x1AB still prints three digits. A negative star width left-justifies, and left-justification
// overrides zero padding.
const PrintRow kRows[] = {
    ROW("DumpHexLine", "0010:  41 42 43" + std::string(40, ' ') + "    ABC\r\n", "%04x:  %-48s    %s\r\n", 0x10,
        u"41 42 43", u"ABC"),
    ROW("ProgressElapsed", " 50%, 7sec", "%3d%%,%2dsec", 50, 7),
    ROW("ProgressFull", "100%,12sec", "%3d%%,%2dsec", 100, 12),
    ROW("SmiNumberLine", " SMI main function number 0xb2 found in 0xf0000\r\n",
        " SMI main function number 0x%02x found in 0x%lx\r\n", 0xB2, (UINT64)0xF0000),
    ROW("UpperHexPadded", "0A", "%02X", 0xA),
    ROW("FormatLineFeedBecomesCrLf", "a\r\nb\r\n", "a\nb\n%a", ""),
    ROW("FormatCrLfStays", "a\r\nb", "a\r\nb%a", ""),
    ROW("FormatLfCrBecomesCrLf", "a\r\nb", "a\n\rb%a", ""),
    ROW("FormatLoneCrStays", "a\rb", "a\rb%a", ""),
    ROW("ArgumentLineFeedIsCopied", "[a\nb]", "[%a]", "a\nb"),
    ROW("UpperHexWiderThanField", "1AB", "%02X", 0x1AB),
    ROW("UpperHexNoImpliedPadding", "[0][ABCDEF]", "[%X][%X]", 0, 0xABCDEF),
    ROW("LowerHex", "abcdef", "%x", 0xABCDEF),
    ROW("LongHexPadded", "ffe00000", "%08lx", (UINT64)0xFFE00000),
    ROW("LongHexAbove32Bits", "123456789A", "%lX", (UINT64)0x123456789A),
    ROW("StatusSuccess", "Success", "%r", EFI_SUCCESS),
    ROW("StatusBufferTooSmall", "Buffer Too Small", "%r", EFI_BUFFER_TOO_SMALL),
    ROW("StatusNotFound", "Not Found", "%r", EFI_NOT_FOUND),
    ROW("StatusUnsupported", "Unsupported", "%r", EFI_UNSUPPORTED),
    ROW("StatusInvalidParameter", "Invalid Parameter", "%r", EFI_INVALID_PARAMETER),
    ROW("StatusOutOfResources", "Out of Resources", "%r", EFI_OUT_OF_RESOURCES),
    ROW("StatusAccessDenied", "Access Denied", "%r", EFI_ACCESS_DENIED),
    ROW("StatusDeviceError", "Device Error", "%r", EFI_DEVICE_ERROR),
    ROW("StatusLastError", "Compromised Data", "%r", EFI_COMPROMISED_DATA),
    ROW("StatusWarning", "Warning Stale Data", "%r", EFI_WARN_STALE_DATA),
    ROW("StatusUnknownAsHex", kUnknownStatus, "%r", ENCODE_ERROR(0x63)),
    ROW("StatusGapAsHex", sizeof(UINTN) == 8 ? "800000000000001D" : "8000001D", "%r", ENCODE_ERROR(29)),
    ROW("StatusInField", "[Not Found  ]", "[%-11r]", EFI_NOT_FOUND),
    ROW("Guid", "530D4469-5683-4EAD-AF79-54D1882B8A35", "%g", &kGuid),
    ROW("NullGuid", "<null guid>", "%g", (const EFI_GUID*)NULL),
    ROW("AsciiText", "file platform.ini", "file %a", "platform.ini"),
    ROW("AsciiHighByte", "\xE9", "%a", "\xE9"),
    ROW("NullAsciiText", "<null string>", "%a", (const CHAR8*)NULL),
    ROW("NullText", "<null string>", "%s", (const CHAR16*)NULL),
    ROW("Char", "[Y]", "[%c]", u'Y'),
    ROW("CharInField", "    Y|", "%5c|", u'Y'),
    ROW("TextLeftJustified", "abc       |", "%-10s|", u"abc"),
    ROW("TextRightJustified", "       abc|", "%10s|", u"abc"),
    ROW("TextPrecision", "abc", "%.3s", u"abcdef"),
    ROW("TextStarPrecision", "xy|", "%.*a|", 2, "xyz"),
    ROW("ZeroPadNegative", "-000000042", "%010d", -42),
    ROW("SpacePadNegative", "       -42", "%10d", -42),
    ROW("LeftJustifyBeatsZero", "-42       |", "%-010d|", -42),
    ROW("IntMin", "-2147483648", "%d", INT_MIN),
    ROW("UnsignedMax", "4294967295", "%u", 0xFFFFFFFFu),
    ROW("LongMin", "-9223372036854775808", "%ld", (INT64)INT64_MIN),
    ROW("LongUnsignedMax", "18446744073709551615", "%lu", (UINT64)UINT64_MAX),
    ROW("StarWidth", "   42|", "%*d|", 5, 42),
    ROW("NegativeStarWidthLeftJustifies", "42   |", "%*d|", -5, 42),
    ROW("NumberPrecision", "0007", "%.4d", 7),
    ROW("Percent", "100%", "%d%%", 100),
    ROW("Pointer", kPointer, "%p", (const VOID*)0x1234),
    ROW("UnknownConversionShown", "%q", "%q", 0),
};

// Names each case by its row in failure output.
void PrintTo(const PrintRow& row, std::ostream* os) { *os << row.Name; }

class PrintTable : public testing::TestWithParam<PrintRow> {};

TEST_P(PrintTable, AllEntryPointsGiveTheText) {
  const PrintRow& row = GetParam();
  EXPECT_EQ(row.Unicode(), row.Expected);
  EXPECT_EQ(row.Ascii(), row.Expected);
  EXPECT_EQ(row.UnicodeAsciiFormat(), row.Expected);
  EXPECT_EQ(row.AsciiUnicodeFormat(), row.Expected);
}

INSTANTIATE_TEST_SUITE_P(Conversions, PrintTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<PrintRow>& info) { return std::string(info.param.Name); });

TEST(PrintText, WideCharactersKeepTheirLowByteInAsciiOutput) {
  CHAR8 buffer[8];
  // U+263A keeps only its low byte, 0x3A, in ASCII output.
  AsciiSPrint(buffer, sizeof(buffer), "%s", u"\u263A!");
  EXPECT_STREQ(buffer, "\x3A!");
}

TEST(PrintText, AsciiHighBytesWidenWithoutSignExtension) {
  CHAR16 buffer[4];
  // 0xE9 must widen to 0x00E9, not to 0xFFE9 as a sign-extended char would.
  UnicodeSPrint(buffer, sizeof(buffer), u"%a", "\xE9");
  EXPECT_EQ(buffer[0], 0x00E9);
}

// The output stops one character short of BufferSize so the terminator
// fits; nothing past BufferSize is touched.
struct CutRow {
  const char* Name;
  UINTN BufferSize;  // bytes
  const char* Expected;
};

// A size of 0 writes nothing and returns 0. A size of 1 leaves room only for the terminator. Size
// 4 holds "123", and size 8 holds all seven digits plus the terminator.
const CutRow kAsciiCuts[] = {
    {"ZeroBytes", 0, nullptr}, {"OneByte", 1, ""}, {"FourBytes", 4, "123"}, {"Exact", 8, "1234567"}};
// Byte sizes are halved downward. One byte holds no CHAR16, so nothing is written. Seven bytes
// give 3 characters: "12" plus the terminator.
const CutRow kUnicodeCuts[] = {{"ZeroBytes", 0, nullptr},
                               {"OneByte", 1, nullptr},
                               {"TwoBytes", 2, ""},
                               {"OddBytes", 7, "12"},
                               {"EightBytes", 8, "123"}};

void PrintTo(const CutRow& row, std::ostream* os) { *os << row.Name; }

class AsciiCut : public testing::TestWithParam<CutRow> {};
class UnicodeCut : public testing::TestWithParam<CutRow> {};

TEST_P(AsciiCut, TextIsCutAndTerminated) {
  const CutRow& row = GetParam();
  CHAR8 buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  UINTN n = AsciiSPrint(buffer, row.BufferSize, "%d", 1234567);
  if (row.Expected == nullptr) {
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buffer[0], '#');
    return;
  }
  EXPECT_STREQ(buffer, row.Expected);
  EXPECT_EQ(n, strlen(row.Expected));
  // Index BufferSize is the first byte outside the allowed area and must still be the guard.
  EXPECT_EQ(buffer[row.BufferSize], '#');
}

TEST_P(UnicodeCut, TextIsCutAndTerminated) {
  const CutRow& row = GetParam();
  CHAR16 buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  UINTN n = UnicodeSPrint(buffer, row.BufferSize, u"%d", 1234567);
  if (row.Expected == nullptr) {
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buffer[0], u'#');
    return;
  }
  EXPECT_EQ(Narrow(buffer), row.Expected);
  EXPECT_EQ(n, strlen(row.Expected));
  // BufferSize / 2 is the first CHAR16 outside the allowed area; for 7 bytes, that is index 3.
  EXPECT_EQ(buffer[row.BufferSize / 2], u'#');
}

auto CutName = [](const testing::TestParamInfo<CutRow>& info) { return std::string(info.param.Name); };
INSTANTIATE_TEST_SUITE_P(Sizes, AsciiCut, testing::ValuesIn(kAsciiCuts), CutName);
INSTANTIATE_TEST_SUITE_P(Sizes, UnicodeCut, testing::ValuesIn(kUnicodeCuts), CutName);

TEST(PrintCut, PaddingStopsAtTheBufferEnd) {
  CHAR8 buffer[8];
  // The huge width is cut at the buffer: 7 spaces fill it ahead of the terminator, and the digit 5
  // is never written.
  EXPECT_EQ(AsciiSPrint(buffer, sizeof(buffer), "%*d", 1000000, 5), 7u);
  EXPECT_STREQ(buffer, "       ");
}

TEST(PrintCut, ConversionAfterTheCutIsNotReached) {
  CHAR16 buffer[6];
  // 12 bytes hold 6 CHAR16: 5 characters plus the terminator. Output ends inside %a, so the null
  // %s never prints.
  EXPECT_EQ(UnicodeSPrint(buffer, sizeof(buffer), u"%a%s", "abcdefgh", (const CHAR16*)NULL), 5u);
  EXPECT_EQ(Narrow(buffer), "abcde");
}

// Starts its own VA_LIST and passes it on, showing that AsciiVSPrint reads a list the caller
// opened.
UINTN ForwardList(CHAR8* buffer, UINTN size, const CHAR8* format, ...) {
  VA_LIST marker;
  VA_START(marker, format);
  UINTN n = AsciiVSPrint(buffer, size, format, marker);
  VA_END(marker);
  return n;
}

TEST(PrintList, CallerVaListIsConsumedInOrder) {
  CHAR8 buffer[64];
  // Arguments are read in order: string, 64-bit value, star width 3, int 7, status. The length is
  // "k=1ffffffff" 11 + ",  7" 4 + "," 1 + "Success" 7 = 23.
  EXPECT_EQ(ForwardList(buffer, sizeof(buffer), "%a=%lx,%*d,%r", "k", (UINT64)0x1FFFFFFFF, 3, 7, EFI_SUCCESS), 23u);
  EXPECT_STREQ(buffer, "k=1ffffffff,  7,Success");
}

}  // namespace
