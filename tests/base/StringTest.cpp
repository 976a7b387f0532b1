// The text functions, written once per behaviour and run for both
// character kinds.
#include <gtest/gtest.h>

#include <string>

#include "base/BaseString.h"

namespace {

// Binds the CHAR16 functions to shared names so each TYPED_TEST body runs once per kind. AsciiKind
// must provide the same members.
struct UnicodeKind {
  using Char = CHAR16;
  static constexpr auto Len = StrLen;
  static constexpr auto NLen = StrnLenS;
  static constexpr auto Size = StrSize;
  static constexpr auto Cmp = StrCmp;
  static constexpr auto NCmp = StrnCmp;
  static constexpr auto Cpy = StrCpyS;
  static constexpr auto NCpy = StrnCpyS;
  static constexpr auto Cat = StrCatS;
  static constexpr auto Find = StrStr;
  static constexpr auto Upper = CharToUpper;
  static constexpr auto Lower = CharToLower;
  static constexpr auto Decimal = StrDecimalToUintn;
  static constexpr auto Hex = StrHexToUintn;
};

// The ASCII counterparts, under the same member names as UnicodeKind.
struct AsciiKind {
  using Char = CHAR8;
  static constexpr auto Len = AsciiStrLen;
  static constexpr auto NLen = AsciiStrnLenS;
  static constexpr auto Size = AsciiStrSize;
  static constexpr auto Cmp = AsciiStrCmp;
  static constexpr auto NCmp = AsciiStrnCmp;
  static constexpr auto Cpy = AsciiStrCpyS;
  static constexpr auto NCpy = AsciiStrnCpyS;
  static constexpr auto Cat = AsciiStrCatS;
  static constexpr auto Find = AsciiStrStr;
  static constexpr auto Upper = AsciiCharToUpper;
  static constexpr auto Lower = AsciiCharToLower;
  static constexpr auto Decimal = AsciiStrDecimalToUintn;
  static constexpr auto Hex = AsciiStrHexToUintn;
};

// A byte text as the kind's characters; bytes stay 0..255.
template <typename C>
std::basic_string<C> T(const char* s) {
  std::basic_string<C> out;
  for (; *s != 0; s++) {
    // Casting through UINT8 turns a byte such as 0xE9 into 0x00E9 rather than a sign-extended
    // value.
    out.push_back((C)(UINT8)*s);
  }
  return out;
}

// Capacities under test stay at 8 or below, so the 24-character dest leaves guard characters past
// each one.
template <typename Kind>
class TextOps : public testing::Test {
 protected:
  using C = typename Kind::Char;
  static std::basic_string<C> Of(const char* s) { return T<C>(s); }
  // A destination with guard characters after the capacity under test.
  C dest[24];
  void Fill(const char* initial) {
    // Every character starts as '#', then the initial text and its terminator are copied over the
    // front. A '#' left after the terminator exposes any write past it.
    std::fill(std::begin(dest), std::end(dest), (C)'#');
    std::basic_string<C> text = Of(initial);
    std::copy(text.c_str(), text.c_str() + text.size() + 1, dest);
  }
};

using Kinds = testing::Types<UnicodeKind, AsciiKind>;
TYPED_TEST_SUITE(TextOps, Kinds);

struct CopyCase {
  const char* Source;
  UINTN DestMax;
  UINTN Count;  // for the n-copy; MAX for the plain copy
  const char* Expected;
  EFI_STATUS Status;
};

// Marks rows that use the plain copy or compare instead of the counted one.
const UINTN kAll = ~(UINTN)0;
// DestMax counts characters, terminator included. "abc" fits in 4; "abcd" does not, so it is cut
// to "abc" with a too-small status. Count 3 fits 4 exactly. Count 5 of "abcdef" needs 6 and fails.
// A count beyond a short source copies only that source, and count 0 gives "".
const CopyCase kCopies[] = {
    {"abc", 8, kAll, "abc", EFI_SUCCESS},
    {"abc", 4, kAll, "abc", EFI_SUCCESS},
    {"abcd", 4, kAll, "abc", EFI_BUFFER_TOO_SMALL},
    {"abc", 1, kAll, "", EFI_BUFFER_TOO_SMALL},
    {"", 1, kAll, "", EFI_SUCCESS},
    {"abcdef", 8, 3, "abc", EFI_SUCCESS},
    {"ab", 8, 5, "ab", EFI_SUCCESS},
    {"abcdef", 4, 3, "abc", EFI_SUCCESS},
    {"abcdef", 4, 5, "abc", EFI_BUFFER_TOO_SMALL},
    {"abcdef", 4, 0, "", EFI_SUCCESS},
};

TYPED_TEST(TextOps, CopyFitsOrCutsAndTerminates) {
  for (const CopyCase& c : kCopies) {
    SCOPED_TRACE(std::string(c.Source) + " into " + std::to_string(c.DestMax));
    this->Fill("");
    auto source = this->Of(c.Source);
    EFI_STATUS status = c.Count == kAll ? TypeParam::Cpy(this->dest, c.DestMax, source.c_str())
                                        : TypeParam::NCpy(this->dest, c.DestMax, source.c_str(), c.Count);
    EXPECT_EQ(status, c.Status);
    EXPECT_EQ(std::basic_string<typename TypeParam::Char>(this->dest), this->Of(c.Expected));
    // dest[DestMax] is the first character outside the capacity and must stay '#'.
    EXPECT_EQ(this->dest[c.DestMax], '#');
  }
}

TYPED_TEST(TextOps, CopyRejectsMissingOrOverlappingBuffers) {
  auto source = this->Of("abc");
  this->Fill("xyz");
  // Zero capacity or a null pointer is rejected, and an overlapping source is denied. dest still
  // reads "xyz" after all four calls.
  EXPECT_EQ(TypeParam::Cpy(this->dest, 0, source.c_str()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TypeParam::Cpy(nullptr, 8, source.c_str()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TypeParam::Cpy(this->dest, 8, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TypeParam::Cpy(this->dest + 1, 8, this->dest), EFI_ACCESS_DENIED);
  EXPECT_EQ(std::basic_string<typename TypeParam::Char>(this->dest), this->Of("xyz"));
}

struct CatCase {
  const char* Initial;
  const char* Source;
  UINTN DestMax;
  const char* Expected;
  EFI_STATUS Status;
};

// The capacity includes the terminator. "ab" + "cd" needs 5. "cde" would need 6, so the result is
// cut to "abcd" with a too-small status. In the last row, "abc" fills all 3 characters with no
// terminator, so dest is rejected and left unchanged.
const CatCase kCats[] = {
    {"ab", "cd", 8, "abcd", EFI_SUCCESS},
    {"ab", "cd", 5, "abcd", EFI_SUCCESS},
    {"ab", "cde", 5, "abcd", EFI_BUFFER_TOO_SMALL},
    {"", "", 1, "", EFI_SUCCESS},
    {"abc", "d", 3, "abc", EFI_INVALID_PARAMETER},  // no terminator within capacity
};

TYPED_TEST(TextOps, ConcatenateAppendsWithinCapacity) {
  for (const CatCase& c : kCats) {
    SCOPED_TRACE(std::string(c.Initial) + "+" + c.Source);
    this->Fill(c.Initial);
    EXPECT_EQ(TypeParam::Cat(this->dest, c.DestMax, this->Of(c.Source).c_str()), c.Status);
    EXPECT_EQ(std::basic_string<typename TypeParam::Char>(this->dest), this->Of(c.Expected));
  }
}

struct CompareCase {
  const char* First;
  const char* Second;
  UINTN Count;  // kAll: the whole-text compare
  INTN Expected;
};

// Results are character differences. "ab" against "abc" compares the terminator with 'c', giving
// -'c'. 0xE9 compares as unsigned, so it is greater than 'z'. A count of 2 stops before the
// differing character, and a count of 0 compares nothing.
const CompareCase kCompares[] = {
    {"abc", "abc", kAll, 0},    {"abc", "abd", kAll, -1},   {"abd", "abc", kAll, 1},
    {"ab", "abc", kAll, -'c'},  {"\xE9", "z", kAll, 0xE9 - 'z'}, {"", "", kAll, 0},
    {"abc", "abd", 2, 0},       {"abc", "abd", 3, -1},      {"ab", "abc", 3, -'c'},
    {"a", "b", 0, 0},
};

TYPED_TEST(TextOps, CompareGivesTheFirstDifference) {
  for (const CompareCase& c : kCompares) {
    SCOPED_TRACE(std::string(c.First) + " vs " + c.Second);
    auto a = this->Of(c.First);
    auto b = this->Of(c.Second);
    EXPECT_EQ(c.Count == kAll ? TypeParam::Cmp(a.c_str(), b.c_str()) : TypeParam::NCmp(a.c_str(), b.c_str(), c.Count),
              c.Expected);
  }
}

TYPED_TEST(TextOps, LengthAndSize) {
  auto text = this->Of("abcdef");
  EXPECT_EQ(TypeParam::Len(text.c_str()), 6u);
  // Size is in bytes and counts the terminator: 7 characters times the character width.
  EXPECT_EQ(TypeParam::Size(text.c_str()), 7 * sizeof(typename TypeParam::Char));
  // The counted length stops at the limit: 4 for a limit of 4, and 6 when the limit exceeds the
  // text.
  EXPECT_EQ(TypeParam::NLen(text.c_str(), 4), 4u);
  EXPECT_EQ(TypeParam::NLen(text.c_str(), 10), 6u);
  EXPECT_EQ(TypeParam::Len(nullptr), 0u);
}

struct FindCase {
  const char* Text;
  const char* Pattern;
  int Offset;  // -1: not found
};

// An empty pattern matches at offset 0. In "aab", the match at 1 is found only after the partial
// match at 0 fails.
const FindCase kFinds[] = {
    {"abcabc", "ca", 2}, {"abc", "", 0},     {"abc", "bc", 1}, {"aab", "ab", 1},
    {"abc", "abcd", -1}, {"", "a", -1},      {"abc", "x", -1},
};

TYPED_TEST(TextOps, FindGivesTheFirstOccurrence) {
  for (const FindCase& c : kFinds) {
    SCOPED_TRACE(std::string(c.Text) + " / " + c.Pattern);
    auto text = this->Of(c.Text);
    auto found = TypeParam::Find(text.c_str(), this->Of(c.Pattern).c_str());
    EXPECT_EQ(found == nullptr ? -1 : (int)(found - text.c_str()), c.Offset);
  }
}

// Only a–z and A–Z change. '@', '[', '`' and '{' sit just outside those ranges, and 0xE9 and 0xC9
// stay as they are.
TYPED_TEST(TextOps, CaseFoldsOnlyAsciiLetters) {
  struct {
    UINT8 In, Upper, Lower;
  } const kCases[] = {{'a', 'A', 'a'}, {'z', 'Z', 'z'}, {'A', 'A', 'a'}, {'Z', 'Z', 'z'}, {'@', '@', '@'},
                      {'[', '[', '['}, {'`', '`', '`'}, {'{', '{', '{'}, {'5', '5', '5'}, {0xE9, 0xE9, 0xE9},
                      {0xC9, 0xC9, 0xC9}};
  using C = typename TypeParam::Char;
  for (const auto& c : kCases) {
    EXPECT_EQ((UINT8)TypeParam::Upper((C)c.In), c.Upper) << (int)c.In;
    EXPECT_EQ((UINT8)TypeParam::Lower((C)c.In), c.Lower) << (int)c.In;
  }
}

TYPED_TEST(TextOps, NumbersParseToTheFirstNonDigit) {
  const UINTN kMax = ~(UINTN)0;
  const std::string maxText = std::to_string(kMax);
  struct {
    std::string Text;
    UINTN Decimal, Hex;
  } const kCases[] = {
      {"42", 42, 0x42},         {"  42abc", 42, 0x42ABC},     {"\t7", 7, 7},
      {"0x1F", 0, 31},          {"0X1f", 0, 31},              {"1f", 1, 31},
      {"0x", 0, 0},             {"-5", 0, 0},                 {"", 0, 0},
      {maxText, kMax, kMax},    {"9999999999999999999999999", kMax, kMax},
      {"FFFFFFFFFFFFFFFFF", 0, kMax},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Text);
    auto text = this->Of(c.Text.c_str());
    EXPECT_EQ(TypeParam::Decimal(text.c_str()), c.Decimal);
    EXPECT_EQ(TypeParam::Hex(text.c_str()), c.Hex);
  }
  // A null text parses as 0.
  EXPECT_EQ(TypeParam::Decimal(nullptr), 0u);
}

TEST(UnicodeCase, CharactersAboveAsciiHaveNoCase) {
  // Code points above the ASCII range are left unchanged in both directions.
  for (CHAR16 c : {(CHAR16)0x00E9, (CHAR16)0x0101, (CHAR16)0xFF41, (CHAR16)0x0161}) {
    EXPECT_EQ(CharToUpper(c), c);
    EXPECT_EQ(CharToLower(c), c);
  }
}

TEST(TextConversion, AsciiWidensByteForByte) {
  CHAR16 wide[4] = {u'#', u'#', u'#', u'#'};
  // 0xE9 widens to U+00E9. Then "abcd" into 3 characters fails and leaves "ab" terminated.
  EXPECT_EQ(AsciiStrToUnicodeStrS("\xE9x", wide, 4), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(wide), std::u16string(u"\u00E9x"));
  EXPECT_EQ(AsciiStrToUnicodeStrS("abcd", wide, 3), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::u16string(wide), u"ab");
}

TEST(TextConversion, UnicodeNarrowsToTheLowByte) {
  CHAR8 narrow[4] = {'#', '#', '#', '#'};
  // Only the low byte survives narrowing. "abcd" into 4 fails and leaves "abc" terminated, and
  // zero capacity is rejected.
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"\u263Ab", narrow, 4), EFI_SUCCESS);
  EXPECT_STREQ(narrow, "\x3A" "b");
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"abcd", narrow, 4), EFI_BUFFER_TOO_SMALL);
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"abc", narrow, 0), EFI_INVALID_PARAMETER);
}

}  // namespace
