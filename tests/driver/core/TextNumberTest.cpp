// The number parsers: decimal with saturation, hexadecimal with wrapping,
// and the strict hexadecimal check that lower-cases its text in place.
#include <gtest/gtest.h>

#include <string>

#include "driver/core/TextNumber.h"

namespace {

// Each char becomes one CHAR16 unchanged; the texts used here are plain ASCII.
std::u16string Widen(const std::string& Text) { return std::u16string(Text.begin(), Text.end()); }

struct NumberCase {
  std::string Text;
  UINT32 Expected;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << testing::PrintToString(c.Text); }

class AsciiToDecimalTest : public testing::TestWithParam<NumberCase> {};

TEST_P(AsciiToDecimalTest, ReadsLeadingDigits) {
  EXPECT_EQ(AsciiToDecimal(GetParam().Text.c_str()), GetParam().Expected) << GetParam().Text;
}

// Leading blanks are skipped but a tab is not, so "\t5" gives 0. Signs are rejected, and reading
// stops at the first non-digit ("3,259" gives 3). Values past 4294967295 stay at that maximum,
// including "42949672950", ten times it.
INSTANTIATE_TEST_SUITE_P(Cases, AsciiToDecimalTest,
                         testing::Values(NumberCase{"  42abc", 42}, NumberCase{"4294967295", 4294967295u},
                                         NumberCase{"4294967296", 4294967295u}, NumberCase{"99999999999", 4294967295u},
                                         NumberCase{"42949672950", 4294967295u}, NumberCase{"\t5", 0},
                                         NumberCase{"-1", 0}, NumberCase{"+1", 0}, NumberCase{"", 0},
                                         NumberCase{"25%", 25}, NumberCase{"3,259", 3}, NumberCase{"007", 7},
                                         NumberCase{"12 34", 12}));

TEST(AsciiToDecimalTest, NoTextGivesZero) { EXPECT_EQ(AsciiToDecimal(nullptr), 0u); }

class HexTest : public testing::TestWithParam<NumberCase> {};

TEST_P(HexTest, AsciiAndChar16ReadTheSameValue) {
  EXPECT_EQ(AsciiToHex(GetParam().Text.c_str()), GetParam().Expected) << GetParam().Text;
  EXPECT_EQ(TextToHex(Widen(GetParam().Text).c_str()), GetParam().Expected) << GetParam().Text;
}

// A 0x or 0X prefix is optional and may follow blanks or tabs. Nine digits keep the low 32 bits
// ("123456789" gives 0x23456789). Reading stops at the first non-hex character, so "fg" gives 15
// while "x1" and "0x0x1" give 0.
INSTANTIATE_TEST_SUITE_P(Cases, HexTest,
                         testing::Values(NumberCase{"0x1F", 31}, NumberCase{"1f", 31}, NumberCase{"0X1f", 31},
                                         NumberCase{"0x", 0}, NumberCase{" \t 0x10", 16},
                                         NumberCase{"123456789", 0x23456789}, NumberCase{"fg", 15}, NumberCase{"x1", 0},
                                         NumberCase{"0x0x1", 0}, NumberCase{"", 0},
                                         NumberCase{"FFFFFFFF", 0xFFFFFFFF}));

TEST(HexTest, NoTextGivesZero) {
  EXPECT_EQ(AsciiToHex(nullptr), 0u);
  EXPECT_EQ(TextToHex(nullptr), 0u);
}

struct StrictCase {
  std::string Text;
  bool Valid;
  UINT32 Value;
  std::string After;
};

void PrintTo(const StrictCase& c, std::ostream* os) { *os << testing::PrintToString(c.Text); }

class HexTextToValueTest : public testing::TestWithParam<StrictCase> {};

// Value is preset to 0xA5A5A5A5 so the test shows it is written only on success. The text is
// lower-cased in place even when it is rejected, as "1G" becoming "1g" shows.
TEST_P(HexTextToValueTest, AcceptsOnlyHexDigitsAndLowerCasesTheText) {
  const StrictCase& c = GetParam();
  std::u16string Text = Widen(c.Text);
  UINT32 Value = 0xA5A5A5A5;
  EXPECT_EQ(HexTextToValue(Text.data(), &Value), c.Valid) << c.Text;
  EXPECT_EQ(Value, c.Valid ? c.Value : 0xA5A5A5A5) << c.Text;
  EXPECT_EQ(Text, Widen(c.After));
}

// Empty text is valid and gives 0, and nine digits are accepted but keep only the low 32 bits. A
// 0x prefix or a leading blank makes the text invalid.
INSTANTIATE_TEST_SUITE_P(Cases, HexTextToValueTest,
                         testing::Values(StrictCase{"FF", true, 255, "ff"}, StrictCase{"1G", false, 0, "1g"},
                                         StrictCase{"", true, 0, ""},
                                         StrictCase{"DeadBeef", true, 0xDEADBEEF, "deadbeef"},
                                         StrictCase{"123456789", true, 0x23456789, "123456789"},
                                         StrictCase{"0x1F", false, 0, "0x1f"}, StrictCase{" 1", false, 0, " 1"}));

// The ASCII form takes the same texts and leaves them as they are.
TEST_P(HexTextToValueTest, AsciiFormAgreesAndKeepsTheText) {
  const StrictCase& c = GetParam();
  const std::string Text = c.Text;
  UINT32 Value = 0xA5A5A5A5;
  EXPECT_EQ(AsciiHexTextToValue(Text.c_str(), &Value), c.Valid) << c.Text;
  EXPECT_EQ(Value, c.Valid ? c.Value : 0xA5A5A5A5) << c.Text;
  EXPECT_EQ(Text, c.Text);
}

// A null text or a null output pointer makes both forms fail.
TEST(HexTextToValueTest, MissingArgumentsFail) {
  UINT32 Value = 0;
  std::u16string Text = u"1";
  EXPECT_FALSE(HexTextToValue(nullptr, &Value));
  EXPECT_FALSE(HexTextToValue(Text.data(), nullptr));
  EXPECT_FALSE(AsciiHexTextToValue(nullptr, &Value));
  EXPECT_FALSE(AsciiHexTextToValue("1", nullptr));
}

}  // namespace
