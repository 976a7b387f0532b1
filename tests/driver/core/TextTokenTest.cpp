// The tokenisers with their driver-wide cursors, the caller-held cursor of
// SplitAscii, and field extraction over separated lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/TextToken.h"

namespace {

// Every test starts with ResetTextTokens because the tokenisers keep their cursors between calls.
// Without it, a continuation left by an earlier test could leak in, and
// ContinuingBeforeAnyTextGivesNone relies on no text having been started.
class TokenTest : public testing::Test {
 protected:
  TokenTest() { ResetTextTokens(); }
};

// Collects every token that Call yields. The first call gets the text's buffer and each later call
// gets nullptr to continue, until Call returns nullptr. Text is taken by non-const reference
// because the tokeniser writes terminators into it, and the tests inspect the result afterwards.
template <typename CharT, typename Next>
std::vector<std::basic_string<CharT>> Tokens(std::basic_string<CharT>& Text, const CharT* Delimiters, Next Call) {
  std::vector<std::basic_string<CharT>> Found;
  for (CharT* Token = Call(Text.data(), Delimiters); Token != nullptr; Token = Call(nullptr, Delimiters)) {
    Found.push_back(Token);
  }
  return Found;
}

TEST_F(TokenTest, SkipsDelimitersAndEndsTokensInPlace) {
  std::string Ascii = "  a,b;;c  ";
  EXPECT_EQ(Tokens(Ascii, " ,;", NextAsciiToken), (std::vector<std::string>{"a", "b", "c"}));
  // Only the delimiter that ends a token becomes NUL. For "  a,b;;c  ", ',' at index 3, the first
  // ';' at 5 and the space at 8 are replaced. The second ';' at 6 and the last space are only
  // skipped, so they stay. The length 10 is given because the expected string has embedded NULs.
  EXPECT_EQ(Ascii, std::string("  a\0b\0;c\0 ", 10));

  std::u16string Wide = u"  a,b;;c  ";
  EXPECT_EQ(Tokens(Wide, u" ,;", NextToken), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(Wide, std::u16string(u"  a\0b\0;c\0 ", 10));

  std::string Sub = "x=1";
  EXPECT_EQ(Tokens(Sub, "=", NextAsciiSubToken), (std::vector<std::string>{"x", "1"}));
}

TEST_F(TokenTest, TextWithoutTokenCharactersGivesNone) {
  std::string Blank = " ,, ";
  // Text made only of delimiters gives nullptr on the first call, and continuing after that still
  // gives nullptr, as does an empty buffer.
  EXPECT_EQ(NextAsciiToken(Blank.data(), " ,"), nullptr);
  EXPECT_EQ(NextAsciiToken(nullptr, " ,"), nullptr);
  std::string Empty;
  EXPECT_EQ(NextAsciiToken(Empty.data(), " "), nullptr);
}

TEST_F(TokenTest, ContinuingBeforeAnyTextGivesNone) {
  EXPECT_EQ(NextAsciiToken(nullptr, " "), nullptr);
  EXPECT_EQ(NextToken(nullptr, u" "), nullptr);
  EXPECT_EQ(NextAsciiSubToken(nullptr, " "), nullptr);
}

TEST_F(TokenTest, OneCursorServesEveryCallerOfARoutine) {
  std::string First = "a b c";
  std::string Second = "x y";
  EXPECT_STREQ(NextAsciiToken(First.data(), " "), "a");
  EXPECT_STREQ(NextAsciiToken(Second.data(), " "), "x");
  // The first tokenisation is lost: continuing goes on in the second text.
  EXPECT_STREQ(NextAsciiToken(nullptr, " "), "y");
  EXPECT_EQ(NextAsciiToken(nullptr, " "), nullptr);
}

// NextAsciiSubToken keeps a cursor apart from NextAsciiToken's. Splitting each comma item on '='
// therefore leaves the outer walk free to reach "b=2".
TEST_F(TokenTest, SubTokensSplitATokenWhileTheOuterTokenisationGoesOn) {
  std::string Text = "a=1,b=2";
  std::vector<std::string> Pairs;
  for (CHAR8* Item = NextAsciiToken(Text.data(), ","); Item != nullptr; Item = NextAsciiToken(nullptr, ",")) {
    std::string Key = NextAsciiSubToken(Item, "=");
    std::string Value = NextAsciiSubToken(nullptr, "=");
    Pairs.push_back(Key + ":" + Value);
  }
  EXPECT_EQ(Pairs, (std::vector<std::string>{"a:1", "b:2"}));
}

TEST_F(TokenTest, SplitAsciiKeepsItsCursorWithTheCaller) {
  std::string First = "a b";
  std::string Second = "x y";
  CHAR8* FirstCursor = nullptr;
  CHAR8* SecondCursor = nullptr;
  EXPECT_STREQ(SplitAscii(First.data(), " ", &FirstCursor), "a");
  EXPECT_STREQ(SplitAscii(Second.data(), " ", &SecondCursor), "x");
  EXPECT_STREQ(SplitAscii(nullptr, " ", &FirstCursor), "b");
  EXPECT_STREQ(SplitAscii(nullptr, " ", &SecondCursor), "y");
  EXPECT_EQ(SplitAscii(nullptr, " ", &FirstCursor), nullptr);
  // Without somewhere to keep the cursor, SplitAscii gives nullptr even for fresh text.
  EXPECT_EQ(SplitAscii(First.data(), " ", nullptr), nullptr);
}

struct FieldCase {
  std::string Text;
  std::vector<std::string> Fields;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << testing::PrintToString(c.Text); }

class FieldTest : public testing::TestWithParam<FieldCase> {};

// The ASCII and CHAR16 routines each advance their own Position over the same list. After the
// expected fields, one more call with no output must fail, which marks the end of the list.
TEST_P(FieldTest, WalksTheListThenFails) {
  const FieldCase& c = GetParam();
  const std::u16string Wide(c.Text.begin(), c.Text.end());
  UINTN Position = 0;
  UINTN WidePosition = 0;
  for (const std::string& Expected : c.Fields) {
    CHAR8 Field[8] = {};
    CHAR16 WideField[8] = {};
    ASSERT_TRUE(NextAsciiField(c.Text.c_str(), ',', &Position, Field, 8)) << Expected;
    ASSERT_TRUE(NextField(Wide.c_str(), u',', &WidePosition, WideField, 8)) << Expected;
    EXPECT_EQ(std::string(Field), Expected);
    EXPECT_EQ(std::u16string(WideField), std::u16string(Expected.begin(), Expected.end()));
  }
  EXPECT_FALSE(NextAsciiField(c.Text.c_str(), ',', &Position, nullptr, 0));
  EXPECT_FALSE(NextField(Wide.c_str(), u',', &WidePosition, nullptr, 0));
}

// A leading separator yields an empty first field (",x"), but a trailing one does not add an empty
// last field ("a," gives only "a"). An empty text yields no fields at all.
INSTANTIATE_TEST_SUITE_P(Cases, FieldTest,
                         testing::Values(FieldCase{"3,259", {"3", "259"}}, FieldCase{"a,,b", {"a", "", "b"}},
                                         FieldCase{",x", {"", "x"}}, FieldCase{"a,", {"a"}}, FieldCase{"", {}}));

// Position 2 starts at "259", which is refused for the three-byte Field. Position stays 2 and
// Field stays zeroed. Skipping with a null output then moves Position to 6, past the
// five-character text.
TEST(FieldTest, AFieldThatDoesNotFitIsRefusedWithoutMoving) {
  UINTN Position = 2;
  CHAR8 Field[3] = {};
  EXPECT_FALSE(NextAsciiField("3,259", ',', &Position, Field, sizeof(Field)));
  EXPECT_EQ(Position, 2u);
  EXPECT_EQ(Field[0], 0);
  // Without an output the field is skipped.
  EXPECT_TRUE(NextAsciiField("3,259", ',', &Position, nullptr, 0));
  EXPECT_EQ(Position, 6u);
}

}  // namespace
