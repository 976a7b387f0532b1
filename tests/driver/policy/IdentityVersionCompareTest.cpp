// The two version comparison engines on their own: numeric keys, and the
// position-by-position comparison under a format.
#include <gtest/gtest.h>

#include <string>

#include "driver/policy/Version.h"

namespace {

// Newer, same or a refusal code, as the engines answer.
enum class Outcome { Newer, Same, Older, Invalid };

Outcome Classify(INT32 Result) {
  if (Result == VERSION_OLDER) {
    return Outcome::Older;
  }
  if (Result == VERSION_FORMAT_INVALID) {
    return Outcome::Invalid;
  }
  EXPECT_GE(Result, 0) << "no other negative value is an engine's answer";
  return Result == 0 ? Outcome::Same : Outcome::Newer;
}

struct KeyCase {
  const char* New;
  const char* Current;
  Outcome Expected;
};

class BiosVerCmpTest : public testing::TestWithParam<KeyCase> {};

TEST_P(BiosVerCmpTest, ComparesNumericKeys) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(Classify(BiosVerCmp(c.New, c.Current)), c.Expected) << c.New << " against " << c.Current;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BiosVerCmpTest,
    testing::Values(KeyCase{"1.5", "1.05", Outcome::Same},             // .0001.0005 both
                    KeyCase{"1.10", "1.9", Outcome::Newer},            // fields are numbers
                    KeyCase{"1.20B", "1.21", Outcome::Older},          // the letter is a blank
                    KeyCase{"A05", "5", Outcome::Same},                // .0005 both
                    KeyCase{"1..2", "1.2", Outcome::Same},             // empty fields skipped
                    KeyCase{"V 1 . 2 ", "1.2", Outcome::Same},         // fields trimmed
                    KeyCase{"2", "1.99", Outcome::Newer},              // .0002 against .0001.0099
                    KeyCase{"N/A", "1.05", Outcome::Older},            // .0000
                    KeyCase{"1.99999999999", "1.0", Outcome::Older},  // beyond 32 bits: -1
                    KeyCase{"", "", Outcome::Same}));

TEST(BiosVerCmpLimits, ReadsAVersionUpTo255Characters) {
  // 128 one-digit fields: the longest key a 255-character version makes.
  std::string longest;
  for (int i = 0; i < 128; i++) {
    longest += i == 0 ? "1" : ".1";
  }
  ASSERT_EQ(longest.size(), 255u);
  EXPECT_EQ(BiosVerCmp(longest.c_str(), longest.c_str()), 0);
  // Characters behind the 255th take no part.
  EXPECT_EQ(BiosVerCmp((longest + ".9").c_str(), longest.c_str()), 0);
  EXPECT_GT(BiosVerCmp((longest.substr(0, 253) + ".2").c_str(), longest.c_str()), 0);
}

struct FormatCase {
  const char* Name;
  const char* Format;
  const char* New;
  const char* Current;
  Outcome Expected;
};

class BiosVerFmtCmpTest : public testing::TestWithParam<FormatCase> {};

TEST_P(BiosVerFmtCmpTest, ComparesUnderTheFormat) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(Classify(BiosVerFmtCmp(c.Format, c.New, c.Current)), c.Expected);
}

std::string FormatCaseName(const testing::TestParamInfo<FormatCase>& Info) { return Info.param.Name; }

INSTANTIATE_TEST_SUITE_P(
    Formats, BiosVerFmtCmpTest,
    testing::Values(
        FormatCase{"CaseOfTheFirstCharacter", "TXXXXXXX.N.NN.NN", "a1234567.1.23.45", "A1234567.1.23.45", Outcome::Same},
        FormatCase{"InsideTheMaskedPositions", "TXXXXXXX.N.NN.NN", "A7654321.1.23.45", "A1234567.1.23.45", Outcome::Same},
        FormatCase{"NewerInAnNPosition", "TXXXXXXX.N.NN.NN", "A1234567.1.23.46", "A1234567.1.23.45", Outcome::Newer},
        FormatCase{"OlderInATPosition", "TXXXXXXX.N.NN.NN", "A1234567.1.23.45", "b1234567.1.23.45", Outcome::Older},
        FormatCase{"NIsCaseSensitive", "NXX", "a12", "A12", Outcome::Newer},
        FormatCase{"TrailingDontCareIsComparedPlain", "N.NND", "1.21B", "1.21", Outcome::Newer},
        FormatCase{"TrailingDontCareMayBeAbsent", "N.NND", "1.21", "1.21", Outcome::Same},
        FormatCase{"DontCareInTheMiddle", "N.DN", "1.21", "1.21", Outcome::Invalid},
        FormatCase{"DontCareAtBothEnds", "DN.ND", "1.21", "1.21", Outcome::Invalid},
        FormatCase{"UnknownLetter", "N.NQ", "1.21", "1.21", Outcome::Invalid},
        FormatCase{"NewTooShort", "N.NN", "1.2", "1.21", Outcome::Invalid},
        FormatCase{"NewTooLong", "N.NN", "1.211", "1.21", Outcome::Invalid},
        FormatCase{"CurrentTooShort", "N.NN", "1.21", "1.2", Outcome::Invalid},
        // The compared part is the versions' end, moved to the front.
        FormatCase{"LeadingDontCareNewer", "DDN.NN", "AB1.23", "CD1.22", Outcome::Newer},
        FormatCase{"LeadingDontCareOlder", "DDN.NN", "AB1.23", "XY1.24", Outcome::Older},
        FormatCase{"LeadingDontCareIgnoresThePrefix", "DDN.NN", "AB1.23", "CD1.23", Outcome::Same},
        // The characters behind the compared part stay where they were and
        // take part: "1.23" against "1.2323".
        FormatCase{"LeadingDontCareKeepsTheTail", "DDN.NN", "1.23", "XY1.23", Outcome::Older},
        FormatCase{"DotMasksLikeX", "N.N", "1x2", "1.2", Outcome::Same}),
    FormatCaseName);

}  // namespace
