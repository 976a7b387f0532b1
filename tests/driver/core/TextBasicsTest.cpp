// Emptiness, case changes, narrowing, bounded copy, trimming and the base
// name of a path.
#include <gtest/gtest.h>

#include <string>

#include "driver/core/TextBasics.h"

namespace {

// A null pointer and a text whose first character is the terminator both count as empty. A single
// blank does not.
TEST(IsEmptyTest, NoTextOrATerminatorFirstIsEmpty) {
  EXPECT_TRUE(IsEmptyText(nullptr));
  EXPECT_TRUE(IsEmptyText(u""));
  EXPECT_FALSE(IsEmptyText(u" "));
  EXPECT_TRUE(IsEmptyAscii(nullptr));
  EXPECT_TRUE(IsEmptyAscii(""));
  EXPECT_FALSE(IsEmptyAscii("a"));
}

// The neighbours of the letter ranges ('[', '@', '`', '{'), the bytes 0xC4 and 0xE4, and U+00C4
// and U+0130 stay unchanged. Null pointers are accepted and do nothing.
TEST(CaseTest, OnlyAsciiLettersChangeInPlace) {
  std::string Lower = "AbZ-az[@`{\xC4";
  LowerAscii(Lower.data());
  EXPECT_EQ(Lower, "abz-az[@`{\xC4");
  std::string Upper = "AbZ-az[@`{\xE4";
  UpperAscii(Upper.data());
  EXPECT_EQ(Upper, "ABZ-AZ[@`{\xE4");
  std::u16string Text = u"AbZ-\u00C4\u0130";
  LowerText(Text.data());
  EXPECT_EQ(Text, u"abz-\u00C4\u0130");
  LowerAscii(nullptr);
  UpperAscii(nullptr);
  LowerText(nullptr);
}

// Each character keeps only its low byte, so U+263A becomes 0x3A. The return points at the written
// terminator. 300 characters stop after TEXT_TO_ASCII_MAX, with the byte past the terminator still
// 'Z'. A null source returns null.
TEST(TextToAsciiTest, KeepsLowBytesAndStopsAfter255Characters) {
  std::u16string Short = u"ab\u263A";
  // The spare bytes, prefilled with 'Z', reveal any write beyond the terminator.
  CHAR8 Destination[TEXT_TO_ASCII_MAX + 1 + 4];
  std::fill(std::begin(Destination), std::end(Destination), 'Z');
  EXPECT_EQ(TextToAscii(Short.c_str(), Destination), Destination + 3);
  EXPECT_EQ(std::string(Destination), "ab\x3A");

  std::u16string Long(300, u'x');
  std::fill(std::begin(Destination), std::end(Destination), 'Z');
  EXPECT_EQ(TextToAscii(Long.c_str(), Destination), Destination + TEXT_TO_ASCII_MAX);
  EXPECT_EQ(std::string(Destination), std::string(TEXT_TO_ASCII_MAX, 'x'));
  EXPECT_EQ(Destination[TEXT_TO_ASCII_MAX + 1], 'Z');
  EXPECT_EQ(TextToAscii(nullptr, Destination), nullptr);
}

struct BoundedCase {
  std::string Source;
  UINTN Count;
  UINTN Copied;
  std::string Destination;  // all 6 bytes afterwards, '#' untouched
};

void PrintTo(const BoundedCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.Source) << " count " << c.Count;
}

class CopyAsciiBoundedTest : public testing::TestWithParam<BoundedCase> {};

// Six '#' bytes make every byte the copy leaves alone visible in the comparison.
TEST_P(CopyAsciiBoundedTest, CopiesUpToTheTerminatorOrTheCount) {
  const BoundedCase& c = GetParam();
  std::string Destination(6, '#');
  EXPECT_EQ(CopyAsciiBounded(Destination.data(), c.Source.c_str(), c.Count), c.Copied);
  EXPECT_EQ(Destination, c.Destination);
}

// The terminator is written only when it fits within Count: counts 6 and 4 give "abc\0", 3 gives
// "abc" unterminated, and 0 writes nothing. The return counts characters without the terminator,
// and an empty source writes just the terminator.
INSTANTIATE_TEST_SUITE_P(Cases, CopyAsciiBoundedTest,
                         testing::Values(BoundedCase{"abc", 6, 3, std::string("abc\0##", 6)},
                                         BoundedCase{"abc", 4, 3, std::string("abc\0##", 6)},
                                         BoundedCase{"abc", 3, 3, "abc###"}, BoundedCase{"abc", 2, 2, "ab####"},
                                         BoundedCase{"abc", 0, 0, "######"},
                                         BoundedCase{"", 6, 0, std::string("\0#####", 6)}));

// A null source or a null destination returns 0 and leaves the destination untouched.
TEST(CopyAsciiBoundedTest, MissingTextCopiesNothing) {
  CHAR8 Destination[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(CopyAsciiBounded(Destination, nullptr, 4), 0u);
  EXPECT_EQ(CopyAsciiBounded(nullptr, "abc", 4), 0u);
  EXPECT_EQ(Destination[0], '#');
}

struct TrimCase {
  std::string Text;
  char Char;
  std::string Expected;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << testing::PrintToString(c.Text); }

class TrimAsciiCharTest : public testing::TestWithParam<TrimCase> {};

// The result is read through c_str(), so the trimmed text must start at the buffer's first byte
// and end at a newly written terminator. Leading occurrences are therefore removed by moving the
// rest down.
TEST_P(TrimAsciiCharTest, RemovesEveryLeadingAndTrailingOccurrence) {
  std::string Text = GetParam().Text;
  TrimAsciiChar(Text.data(), GetParam().Char);
  EXPECT_EQ(std::string(Text.c_str()), GetParam().Expected);
}

// A text made only of the character trims to empty. Inner occurrences such as in "axb" and "a b"
// stay, and a text without the character is unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, TrimAsciiCharTest,
                         testing::Values(TrimCase{"\"abc\"", '"', "abc"}, TrimCase{"\"\"\"", '"', ""},
                                         TrimCase{"xxaxbxx", 'x', "axb"}, TrimCase{"abc", 'x', "abc"},
                                         TrimCase{"", 'x', ""}, TrimCase{"  a b ", ' ', "a b"}));

struct BaseNameCase {
  std::u16string Path;
  UINTN Capacity;
  bool Ok;
  std::u16string Name;
};

void PrintTo(const BaseNameCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.Path.begin(), c.Path.end()));
}

class BaseFileNameTest : public testing::TestWithParam<BaseNameCase> {};

// Name is prefilled with '#' so a failed call can be shown to write nothing, not even a
// terminator.
TEST_P(BaseFileNameTest, TakesThePartAfterTheLastBackslashUpToItsFirstDot) {
  const BaseNameCase& c = GetParam();
  CHAR16 Name[16];
  std::fill(std::begin(Name), std::end(Name), u'#');
  EXPECT_EQ(BaseFileName(c.Path.c_str(), Name, c.Capacity), c.Ok);
  if (c.Ok) {
    EXPECT_EQ(std::u16string(Name), c.Name);
  } else {
    EXPECT_EQ(Name[0], u'#');
  }
}

// A path with no backslash is the whole name, and several dots cut at the first. A trailing
// backslash or a leading dot gives an empty name. Capacity counts the terminator: "abcd" needs 5
// and fits, while "abcde" needs 6 and fails.
INSTANTIATE_TEST_SUITE_P(Cases, BaseFileNameTest,
                         testing::Values(BaseNameCase{u"\\EFI\\Boot\\app.efi", 16, true, u"app"},
                                         BaseNameCase{u"name", 16, true, u"name"},
                                         BaseNameCase{u"dir\\a.b.c", 16, true, u"a"},
                                         BaseNameCase{u"dir\\", 16, true, u""}, BaseNameCase{u".hidden", 16, true, u""},
                                         BaseNameCase{u"x\\abcd.e", 5, true, u"abcd"},
                                         BaseNameCase{u"x\\abcde.e", 5, false, u""}));

// A null path or a null output buffer makes the call fail.
TEST(BaseFileNameTest, MissingArgumentsFail) {
  CHAR16 Name[4];
  EXPECT_FALSE(BaseFileName(nullptr, Name, 4));
  EXPECT_FALSE(BaseFileName(u"a", nullptr, 4));
}

}  // namespace
