// Text comparison in its exact and folding modes, whole or over a count,
// and the byte-pattern search behind every signature search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/BytePattern.h"
#include "driver/core/TextCompare.h"

namespace {

// Going through unsigned char maps byte 0xC4 to U+00C4 instead of a sign-extended value.
std::u16string Widen(const std::string& Text) {
  std::u16string Wide;
  for (unsigned char c : Text) {
    Wide.push_back(c);
  }
  return Wide;
}

// Count is either a number of characters to compare or TEXT_WHOLE for the full texts.
struct CompareCase {
  UINTN Mode;
  std::string First;
  std::string Second;
  UINTN Count;
  bool Expected;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.First) << " vs " << testing::PrintToString(c.Second) << " mode " << c.Mode
      << (c.Count == TEXT_WHOLE ? std::string(" whole") : " count " + std::to_string(c.Count));
}

class CompareTest : public testing::TestWithParam<CompareCase> {};

// The same case runs through both the byte and the CHAR16 comparison, so both must give the same
// answer.
TEST_P(CompareTest, AsciiAndChar16AgreeWithTheRule) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(CompareAscii(c.Mode, c.First.c_str(), c.Second.c_str(), c.Count), c.Expected);
  EXPECT_EQ(CompareText(c.Mode, Widen(c.First).c_str(), Widen(c.Second).c_str(), c.Count), c.Expected);
}

// With TEXT_WHOLE a prefix never matches in either mode ("ab" against "abc"). With count 2, "abc"
// and "abd" match because the differing third character is never reached.
INSTANTIATE_TEST_SUITE_P(Cases, CompareTest,
                         testing::Values(CompareCase{TEXT_COMPARE_FOLD, "-BIOS", "-bios", TEXT_WHOLE, true},
                                         CompareCase{TEXT_COMPARE_EXACT, "-BIOS", "-bios", TEXT_WHOLE, false},
                                         CompareCase{TEXT_COMPARE_EXACT, "ab", "abc", TEXT_WHOLE, false},
                                         CompareCase{TEXT_COMPARE_FOLD, "ab", "ABC", TEXT_WHOLE, false},
                                         CompareCase{TEXT_COMPARE_EXACT, "abc", "abd", 2, true},
                                         CompareCase{TEXT_COMPARE_EXACT, "abc", "abd", 3, false},
                                         // The terminator takes part past a text's end: five
                                         // characters make a whole-word match, four a prefix one.
                                         CompareCase{TEXT_COMPARE_FOLD, "-DBG", "-dbg", 5, true},
                                         CompareCase{TEXT_COMPARE_FOLD, "-dbgx", "-dbg", 5, false},
                                         CompareCase{TEXT_COMPARE_FOLD, "-dbgx", "-DBG", 4, true},
                                         CompareCase{TEXT_COMPARE_FOLD, "", "", TEXT_WHOLE, true},
                                         // Only A-Z fold: '[' and '{' differ, as do the Latin-1
                                         // letters 0xC4 and 0xE4; any mode but 1 folds.
                                         CompareCase{TEXT_COMPARE_FOLD, "[", "{", TEXT_WHOLE, false},
                                         CompareCase{TEXT_COMPARE_FOLD, "\xC4", "\xE4", TEXT_WHOLE, false},
                                         CompareCase{7, "MiXeD", "mixed", TEXT_WHOLE, true}));

// A null text on either side compares unequal, whether whole or counted.
TEST(CompareTest, MissingTextIsNeverEqual) {
  EXPECT_FALSE(CompareAscii(TEXT_COMPARE_FOLD, nullptr, "a", TEXT_WHOLE));
  EXPECT_FALSE(CompareText(TEXT_COMPARE_FOLD, u"a", nullptr, 1));
}

struct PatternCase {
  std::string Buffer;
  std::string Pattern;
  bool Found;
  UINTN Offset;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.Pattern) << " in " << testing::PrintToString(c.Buffer);
}

class BytePatternTest : public testing::TestWithParam<PatternCase> {};

// Offset and Length are preset to other values so the test shows the call writes both every time.
// On a miss they become BYTE_PATTERN_NOT_FOUND and 0.
TEST_P(BytePatternTest, FindsTheFirstOccurrenceInsideTheBuffer) {
  const PatternCase& c = GetParam();
  // The buffer is copied into a vector of exactly its length, so a read
  // past its end is caught by the sanitiser.
  std::vector<UINT8> Buffer(c.Buffer.begin(), c.Buffer.end());
  UINTN Offset = 12345;
  UINTN Length = 0;
  EXPECT_EQ(FindBytePattern(Buffer.data(), Buffer.size(), reinterpret_cast<const UINT8*>(c.Pattern.data()),
                            c.Pattern.size(), &Offset, &Length),
            c.Found);
  EXPECT_EQ(Offset, c.Offset);
  EXPECT_EQ(Length, c.Found ? c.Pattern.size() : 0u);
}

// Only the first of two occurrences is reported (2, not 8). A pattern cut off by the buffer's end,
// or longer than the buffer, is not found. An empty pattern is found at 0 with length 0, and zero
// bytes count as ordinary bytes.
INSTANTIATE_TEST_SUITE_P(Cases, BytePatternTest,
                         testing::Values(PatternCase{"xx$TAGyy$TAG", "$TAG", true, 2},
                                         PatternCase{"xxxxxx$TAG", "$TAG", true, 6},
                                         PatternCase{"$TAG", "$TAG", true, 0},
                                         PatternCase{"$TAGxxxxxxxxxxxxxxxxxxxx", "$TAG", true, 0},
                                         PatternCase{"xxxxxxxxxxxxxxxxxxxxxxx$TAG", "$TAG", true, 23},
                                         PatternCase{"xxxxxxxxxxxxxxxxxxxxxxx$TA", "$TAG", false, BYTE_PATTERN_NOT_FOUND},
                                         PatternCase{"$TA", "$TAG", false, BYTE_PATTERN_NOT_FOUND},
                                         PatternCase{"", "$", false, BYTE_PATTERN_NOT_FOUND},
                                         PatternCase{"$TAx$TA", "$TAG", false, BYTE_PATTERN_NOT_FOUND},
                                         PatternCase{"$$$$$$$$$$$$$$$$$$$$", "$T", false, BYTE_PATTERN_NOT_FOUND},
                                         // partial matches that overlap the real one
                                         PatternCase{"aaaab", "aab", true, 2},
                                         PatternCase{"abababac", "ababac", true, 2},
                                         PatternCase{"$$$$$$$$$$$$$$$$$$$T", "$T", true, 18},
                                         PatternCase{"$BVD$BVDT", "$BVDT", true, 4},
                                         PatternCase{"abc", "", true, 0},
                                         PatternCase{std::string("a\0b", 3), std::string("\0b", 2), true, 1}));

// For each start from 0 to 43, 48 bytes of repeated "$BVD" get "$BVDT" written over them at that
// start. The expected offset is the first occurrence per std::string::find. Passing null for the
// length shows it is optional.
TEST(BytePatternTest, FindsThePatternAtEveryOffsetAmongPartialMatches) {
  const std::string Pattern = "$BVDT";
  for (size_t At = 0; At + Pattern.size() <= 48; At++) {
    std::string Text;
    while (Text.size() < 48) {
      Text += "$BVD";
    }
    Text.resize(48);
    Text.replace(At, Pattern.size(), Pattern);
    std::vector<UINT8> Buffer(Text.begin(), Text.end());
    UINTN Offset = 0;
    ASSERT_TRUE(FindBytePattern(Buffer.data(), Buffer.size(), reinterpret_cast<const UINT8*>(Pattern.data()),
                                Pattern.size(), &Offset, nullptr))
        << Text;
    EXPECT_EQ(Offset, Text.find(Pattern)) << Text;
  }
}

// A one-byte pattern matching the buffer's last byte is found at offset 2 without a length output.
TEST(BytePatternTest, FoundLengthIsOptional) {
  const UINT8 Buffer[] = {1, 2, 3};
  const UINT8 Pattern[] = {3};
  UINTN Offset = 0;
  EXPECT_TRUE(FindBytePattern(Buffer, sizeof(Buffer), Pattern, sizeof(Pattern), &Offset, nullptr));
  EXPECT_EQ(Offset, 2u);
}

}  // namespace
