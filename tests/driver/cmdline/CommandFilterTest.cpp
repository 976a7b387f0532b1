// The BIOS's command filter on the command line: each bit permits exactly
// the options assigned to it, values are judged by their option name, and
// options outside the assignment are refused while a filter is in force.
#include <string>
#include <vector>

#include "driver/cmdline/CommandFilter.h"
#include "tests/driver/cmdline/CommandFilterFixture.h"
#include "tests/driver/cmdline/CommandLineFixture.h"

namespace {
using cmdlinetest::CommandFilterTest;
using cmdlinetest::FilterBits;
using cmdlinetest::kShellBanner;

struct FilterOption {
  const char16_t* Option;
  UINT8 Byte;
  UINT8 Bit;
};

// The assignment of filter bits to options, as the user sees it.
const FilterOption kFilterOptions[] = {
    {u"-all", 0, 0},     {u"-b", 0, 1},      {u"-fm", 0, 2},  {u"-fv", 0, 3},   {u"-fd", 0, 4},   {u"-fe", 0, 5},
    {u"-fl", 0, 6},      {u"-fp", 0, 7},     {u"-fn", 1, 0},  {u"-ft:0C", 1, 1}, {u"-pbi:3", 1, 2}, {u"-e:0,1,2", 1, 3},
    {u"-unvs", 1, 5},    {u"-ufc", 1, 6},    {u"-alp", 1, 7}, {u"-bios", 2, 0}, {u"-gbe", 2, 1},  {u"-me", 2, 2},
    {u"-desc", 2, 3},    {u"-pdr", 2, 4},    {u"-ec", 3, 1},  {u"-ecp", 3, 2},  {u"-ecb", 3, 3},  {u"-ecbp", 3, 4},
    {u"-eob", 3, 5},     {u"-ab", 4, 0},     {u"-ac", 4, 1},  {u"-acb", 4, 2},  {u"-mc", 4, 3},   {u"-mfg", 4, 6},
    {u"-skipsbp", 4, 7}, {u"-h", 6, 0},      {u"-?", 6, 0},   {u"-g", 6, 2},    {u"-u", 6, 3},    {u"-pq", 6, 5},
    {u"-pr", 6, 6},      {u"-dc", 6, 7},     {u"-n", 7, 0},   {u"-r", 7, 1},    {u"-s", 7, 2},
};

// Options no bit stands for.
const char16_t* const kUnassigned[] = {u"-dbg",     u"-di",      u"-pw",     u"-rt:1,64", u"-vrt:3",
                                       u"-edt4s:x", u"-forceit", u"-nopause", u"-OemCus", u"-extrFD",
                                       u"-priv",    u"-pi",      u"-ec_crisis"};

std::string Refusal(const std::string& Token) {
  return std::string(kShellBanner) + "Error command: " + Token + " (Not supports on current platform)\r\n\r\n";
}

TEST_F(CommandFilterTest, EachBitPermitsExactlyItsOptions) {
  for (const FilterOption& governed : kFilterOptions) {
    SCOPED_TRACE(drivertest::Ascii(governed.Option));
    UseFilter(FilterBits(0, governed.Byte, governed.Bit, true));
    for (const FilterOption& option : kFilterOptions) {
      const bool sameBit = option.Byte == governed.Byte && option.Bit == governed.Bit;
      EXPECT_EQ(CheckCommandFilter((const CHAR16*)option.Option), sameBit ? TRUE : FALSE)
          << drivertest::Ascii(option.Option);
    }
  }
}

TEST_F(CommandFilterTest, EachClearedBitRefusesItsOptionAndNamesIt) {
  for (const FilterOption& governed : kFilterOptions) {
    SCOPED_TRACE(drivertest::Ascii(governed.Option));
    UseFilter(FilterBits(0xFF, governed.Byte, governed.Bit, false));
    const std::u16string joined = std::u16string(u" -n ") + governed.Option + u" -s";
    const bool governsNOrS = governed.Byte == 7 && governed.Bit <= 2 && governed.Bit != 1;
    EXPECT_FALSE(CheckCommandFilter((const CHAR16*)joined.c_str()));
    // The first option refused is named as it was given.
    const std::string named = governsNOrS ? (governed.Bit == 0 ? "-n" : "-s") : drivertest::Ascii(governed.Option);
    EXPECT_EQ(RawScreen(), Refusal(named));
  }
}

TEST_F(CommandFilterTest, OptionsWithoutABitAreRefusedUnderAnyFilter) {
  UseFilter(std::vector<UINT8>(8, 0xFF));
  for (const char16_t* option : kUnassigned) {
    SCOPED_TRACE(drivertest::Ascii(option));
    Env.Screen().ClearTranscripts();
    EXPECT_FALSE(CheckCommandFilter((const CHAR16*)option));
    EXPECT_EQ(RawScreen(), Refusal(drivertest::Ascii(option)));
  }
}

// A value is cut off after the colon and the letters folded: -FT:0C and
// /ft:1 are both the "-ft:" option.
TEST_F(CommandFilterTest, AValueIsJudgedByItsOptionName) {
  UseFilter(FilterBits(0, 1, 1, true));
  EXPECT_TRUE(CheckCommandFilter(u"-FT:0C  /ft:1"));
  EXPECT_FALSE(CheckCommandFilter(u"-FT0C"));
  UseFilter(FilterBits(0xFF, 1, 1, false));
  EXPECT_FALSE(CheckCommandFilter(u" -bios -FT:0C"));
  EXPECT_EQ(RawScreen(), Refusal("-FT:0C"));
}

TEST_F(CommandFilterTest, WithoutAFilterEverythingPasses) {
  UseFilter({});
  EXPECT_TRUE(CheckCommandFilter(u" -dbg -me -xyz"));
  EXPECT_EQ(RawScreen(), "");
  EXPECT_EQ(FilterLog().find("Argument filter enabled"), std::string::npos);
}

// The shipped profile permits only -BIOS in byte 2.
TEST_F(CommandFilterTest, ByteTwoOfOnePermitsTheBiosRegionOnly) {
  UseFilterProfile("command-filter");
  EXPECT_TRUE(CheckCommandFilter(u" -bios /BIOS -n"));
  EXPECT_EQ(RawScreen(), "");
  EXPECT_FALSE(CheckCommandFilter(u" -bios -me"));
  EXPECT_EQ(RawScreen(), Refusal("-me"));
  const std::string log = FilterLog();
  EXPECT_NE(log.find("Argument filter enabled\r\n===== Filter Table =====\r\n"), std::string::npos) << log;
}

}  // namespace
