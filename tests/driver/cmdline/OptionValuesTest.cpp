// The values of -e:, -vrt:, -rt:, the -edt command table and the OEM
// parameter list.
#include <cstring>

#include "driver/cmdline/Options.h"
#include "tests/driver/cmdline/CommandLineFixture.h"

namespace {
using cmdlinetest::CommandLineTest;

struct RangeCase {
  const char* Name;
  std::vector<std::u16string> Tokens;
  // Expected OptionFixedRange flag: 1 only once a -e: with all three fields has been accepted.
  UINT8 Flag;
  UINT32 Offset;
  UINT32 Size;
  UINT32 Address;
};

class FixedRangeTest : public CommandLineTest, public testing::WithParamInterface<RangeCase> {};

// ProcessAll requires every token to be accepted, including malformed -e: values, which only leave
// the flag and the stored values alone.
TEST_P(FixedRangeTest, StoresGivenValues) {
  const RangeCase& c = GetParam();

  ProcessAll(c.Tokens);

  EXPECT_EQ(GetOption(OptionFixedRange), c.Flag);
  EXPECT_EQ(gOptions.RangeOffset, c.Offset);
  EXPECT_EQ(gOptions.RangeSize, c.Size);
  EXPECT_EQ(gOptions.RangeAddress, c.Address);
}

// -e: needs two commas, and an empty field keeps the earlier value: after 0,10000,FFF00000,
// "/E:20,,FFE00000" keeps size 0x10000. Leading blanks and 0x/0X are skipped, and parsing stops at
// the first non-hex character, as with "zz".
INSTANTIATE_TEST_SUITE_P(
    Values, FixedRangeTest,
    testing::Values(RangeCase{"AllThree", {u"-e:0,10000,FFF00000"}, 1, 0, 0x10000, 0xFFF00000},
                    RangeCase{"EmptySizeKeepsSize", {u"-e:0,10000,FFF00000", u"/E:20,,FFE00000"}, 1, 0x20, 0x10000,
                              0xFFE00000},
                    RangeCase{"EmptyAddressKeepsAddress", {u"-e:0,10000,FFF00000", u"-e:1,2,"}, 1, 1, 2, 0xFFF00000},
                    RangeCase{"OnlyCommas", {u"-e:,,"}, 1, 0, 0, 0},
                    RangeCase{"HexRules", {u"-e: 0x1a0,\t0X20 ,fffe0000zz"}, 1, 0x1A0, 0x20, 0xFFFE0000},
                    RangeCase{"OneValue", {u"-e:12"}, 0, 0, 0, 0},
                    RangeCase{"OneComma", {u"-e:12,34"}, 0, 0, 0, 0},
                    RangeCase{"Empty", {u"-e:"}, 0, 0, 0, 0},
                    RangeCase{"InvalidKeepsEarlier", {u"-e:5,6,7", u"-e:9"}, 1, 5, 6, 7}),
    [](const testing::TestParamInfo<RangeCase>& Info) { return std::string(Info.param.Name); });

struct RetryCase {
  const char* Name;
  std::vector<std::u16string> Tokens;
  UINT8 VerifyFlag;
  UINT32 VerifyCount;
  UINT8 RetryFlag;
  UINT8 Times;
  UINT32 Delay;
};

class RetryValueTest : public CommandLineTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(RetryValueTest, StoresCountsAndDelay) {
  const RetryCase& c = GetParam();

  ProcessAll(c.Tokens);

  EXPECT_EQ(GetOption(OptionVerifyRetry), c.VerifyFlag);
  EXPECT_EQ(gOptions.VerifyRetryCount, c.VerifyCount);
  EXPECT_EQ(GetOption(OptionRetry), c.RetryFlag);
  EXPECT_EQ(gOptions.RetryTimes, c.Times);
  EXPECT_EQ(gOptions.RetryDelay, c.Delay);
}

// RetryTimes defaults to 5. -rt: keeps only the low byte of the count and turns 0 into 1: 0x1FF
// gives 0xFF, 0x100 gives 0 and then 1. A missing delay keeps the earlier one. An empty -vrt:
// leaves its flag clear but keeps any earlier count.
INSTANTIATE_TEST_SUITE_P(
    Values, RetryValueTest,
    testing::Values(RetryCase{"Defaults", {}, 0, 0, 0, 5, 0},
                    RetryCase{"VerifyHex", {u"-vrt:1F"}, 1, 0x1F, 0, 5, 0},
                    RetryCase{"VerifyPrefixed", {u"/VRT:0x20"}, 1, 0x20, 0, 5, 0},
                    RetryCase{"VerifyEmpty", {u"-vrt:"}, 0, 0, 0, 5, 0},
                    RetryCase{"VerifyEmptyKeepsEarlier", {u"-vrt:3", u"-vrt:"}, 1, 3, 0, 5, 0},
                    RetryCase{"VerifyLarge", {u"-vrt:FFFFFFFF"}, 1, 0xFFFFFFFF, 0, 5, 0},
                    RetryCase{"RetryZeroIsOne", {u"-rt:0,64"}, 0, 0, 1, 1, 0x64},
                    RetryCase{"RetryWithoutDelay", {u"-rt:3"}, 0, 0, 1, 3, 0},
                    RetryCase{"RetryDelayKept", {u"-rt:3,10", u"-RT:A"}, 0, 0, 1, 0x0A, 0x10},
                    RetryCase{"RetryEmpty", {u"-rt:"}, 0, 0, 1, 1, 0},
                    RetryCase{"RetryLowByte", {u"-rt:1FF,1"}, 0, 0, 1, 0xFF, 1},
                    RetryCase{"RetryLowByteZero", {u"-rt:100,1"}, 0, 0, 1, 1, 1}),
    [](const testing::TestParamInfo<RetryCase>& Info) { return std::string(Info.param.Name); });

// Each command is stored without its leader, with the part before the colon lowercased and the
// value kept as typed. The slot after the last command is left empty.
TEST_F(CommandLineTest, EdtCommandsKeptInOrderWithNameFolded) {
  EXPECT_TRUE(Check({u"shell.efi", u"-edt4f:Logo.JPG", u"/EDTCDW:0x12345678", u"-Edt5S:Text"}));

  ASSERT_EQ(gOptions.EdtCommandCount, 3u);
  EXPECT_EQ(std::u16string(gOptions.EdtCommandTable[0]), u"edt4f:Logo.JPG");
  EXPECT_EQ(std::u16string(gOptions.EdtCommandTable[1]), u"edtcdw:0x12345678");
  EXPECT_EQ(std::u16string(gOptions.EdtCommandTable[2]), u"edt5s:Text");
  EXPECT_EQ(gOptions.EdtCommandTable[3][0], 0);
  EXPECT_EQ(GetOptionFlag(80), 1);
  // The joined text for the BIOS filter keeps what the user typed.
  EXPECT_EQ(std::u16string(JoinedText), u" -edt4f:Logo.JPG /EDTCDW:0x12345678 -Edt5S:Text");
}

TEST_F(CommandLineTest, EdtAcceptsEveryTypeAndFormat) {
  for (const char16_t* token : {u"-edt4f:a", u"-edt9s:b", u"-edtaw:1", u"-edtbdw:2", u"-edtcf:c", u"-edt6dw:"}) {
    ResetOptions();

    EXPECT_TRUE(Process(token)) << drivertest::Ascii(token);
  }
}

// The table is filled to EDT_COMMAND_COUNT with distinct values. One more command is refused, and
// the count and the last stored entry stay unchanged.
TEST_F(CommandLineTest, TenthEdtCommandIsRefused) {
  std::vector<std::u16string> tokens;
  for (int i = 0; i < EDT_COMMAND_COUNT; i++) {
    tokens.push_back(u"-edt4w:" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
  }
  ProcessAll(tokens);

  EXPECT_FALSE(Process(u"-edt4w:9"));

  EXPECT_EQ(gOptions.EdtCommandCount, static_cast<UINT32>(EDT_COMMAND_COUNT));
  EXPECT_EQ(std::u16string(gOptions.EdtCommandTable[8]), u"edt4w:8");
}

// The type 'd' is outside 4 to C, and the format 'x' is none of F, S, W or DW. Such commands store
// nothing and leave id 80 clear.
TEST_F(CommandLineTest, RefusedEdtLeavesTableEmpty) {
  EXPECT_FALSE(Process(u"-edtdf:x"));
  EXPECT_FALSE(Process(u"-edt4x:1"));

  EXPECT_EQ(gOptions.EdtCommandCount, 0u);
  EXPECT_EQ(GetOptionFlag(80), 0);
}

struct OemCase {
  const char* Name;
  std::vector<std::u16string> Arguments;
  const char* List;
  std::u16string Joined;
};

class OemParameterTest : public CommandLineTest, public testing::WithParamInterface<OemCase> {};

TEST_P(OemParameterTest, AppendsValuesAndBlanksThem) {
  const OemCase& c = GetParam();

  EXPECT_TRUE(Check(c.Arguments));

  EXPECT_STREQ(gOptions.OemParameterList, c.List);
  EXPECT_EQ(std::u16string(JoinedText), c.Joined);
  EXPECT_EQ(GetOption(OptionOemCus), 1);
}

// Each value is uppercased and followed by '#'. The value arguments are left out of the joined
// text, while the -OemCus tokens stay in it.
INSTANTIATE_TEST_SUITE_P(
    Lists, OemParameterTest,
    testing::Values(OemCase{"One", {u"shell.efi", u"-OemCus", u"cus1"}, "CUS1#", u" -OemCus"},
                    OemCase{"Two", {u"shell.efi", u"image.fd", u"/oemcus", u"Cus_a", u"-bios", u"-OEMCUS", u"CUSb2"},
                            "CUS_A#CUSB2#", u" /oemcus -bios -OEMCUS"}),
    [](const testing::TestParamInfo<OemCase>& Info) { return std::string(Info.param.Name); });

// Only the value after -OemCus is emptied; the option itself and the later -n are untouched.
TEST_F(CommandLineTest, OemValueArgumentIsBlanked) {
  EXPECT_TRUE(Check({u"shell.efi", u"-OemCus", u"cus1", u"-n"}));

  EXPECT_EQ(Argument(1), u"-OemCus");
  EXPECT_EQ(Argument(2), u"");
  EXPECT_EQ(Argument(3), u"-n");
}

TEST_F(CommandLineTest, OemListKeepsRoomForItsEnd) {
  // The value has OEM_PARAMETER_LIST_SIZE - 2 characters. With its '#' that makes SIZE - 1, the
  // most the list holds beside its terminator (64 would give 62 + 1 = 63), so nothing may be cut.
  const std::u16string value = u"CUS" + std::u16string(OEM_PARAMETER_LIST_SIZE - 5, u'z');

  EXPECT_TRUE(Check({u"shell.efi", u"-OemCus", value}));

  EXPECT_EQ(strlen(gOptions.OemParameterList), static_cast<size_t>(OEM_PARAMETER_LIST_SIZE - 1));
}
}  // namespace
