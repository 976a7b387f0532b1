// platform.ini text access: normalisation, the byte-search lookups with
// their substring and later-section answers, the typed getters and their
// level-0 echo lines.
#include <gtest/gtest.h>

#include <string>

#include "driver/config/IniText.h"
#include "tests/driver/config/ConfigFixture.h"

namespace {

// One input text and the bytes expected at the front of it after NormalizeIniText rewrites it in
// place; bytes past the returned length are never compared.
struct NormalizeCase {
  std::string Text;
  std::string Expected;
};

// gtest finds this overload by argument-dependent lookup, so a failing case is labelled by its
// quoted input text instead of a byte dump.
void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << testing::PrintToString(c.Text); }

class NormalizeTest : public testing::TestWithParam<NormalizeCase> {};

// NormalizeIniText edits the buffer and returns the new length, so only the prefix is checked:
// "Flag = 1\r\n" (10 bytes) comes back as "flag=1\r\n" with length 8.
TEST_P(NormalizeTest, RewritesTheTextInPlace) {
  const NormalizeCase& c = GetParam();
  // Exactly the text's bytes, so a write past them is caught.
  std::string Text = c.Text;
  const UINT32 Length = NormalizeIniText(Text.data(), static_cast<UINT32>(Text.size()));
  EXPECT_EQ(Text.substr(0, Length), c.Expected);
}

// From these cases: key names and headers are lowered while values keep their case, spaces around
// the '=' run go but tabs stay, spaces after a value stay, a ';' line in column one is dropped
// while an indented one keeps its ';', and an unterminated last comment vanishes.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTest,
    testing::Values(NormalizeCase{"Flag = 1\r\n", "flag=1\r\n"},
                    NormalizeCase{"  FLAG=1  \n", "flag=1\n"},
                    NormalizeCase{"[UpdateEC]\r\n", "[updateec]\r\n"},
                    NormalizeCase{"VersionFormat = TXXX.N\r\n", "versionformat=TXXX.N\r\n"},
                    NormalizeCase{"Name=ABC=Def\n", "name=ABC=Def\n"},
                    NormalizeCase{"a = b = c\n", "a=b=c\n"},
                    NormalizeCase{"a  =  = b\n", "a==b\n"},
                    // Spaces before a CR are line content.
                    NormalizeCase{"Key  =  Va lue  \r\n", "key=Va lue  \r\n"},
                    NormalizeCase{"Key= \r\n", "key=\r\n"},
                    // Tabs are not spaces.
                    NormalizeCase{"\tKey\t = 1\n", "\tkey\t=1\n"},
                    NormalizeCase{";Flag=1\r\nA=1\r\n", "a=1\r\n"},
                    NormalizeCase{"  ;Flag=1\r\n", ";flag=1\r\n"},
                    NormalizeCase{"A=1\n;last", "a=1\n"},
                    NormalizeCase{"A=1", "a=1"},
                    NormalizeCase{"\n\r\n", "\n\r\n"},
                    NormalizeCase{"MaskByte3= 1f\n", "maskbyte3=1f\n"},
                    NormalizeCase{"", ""}));

// Plain ConfigTest fixture for the tests that are not parameterised, so they get the fixture's
// SetUp and TearDown.
class IniLookupTest : public ConfigTest {};

// Which getter a case calls; only String cases also check a boolean result.
enum class Getter { Decimal, Hex, String };

// One lookup: Text is installed, then Section and Key are looked up with the getter that Kind
// selects.
struct LookupCase {
  std::string Name;
  std::string Text;
  std::string Section;
  std::string Key;
  Getter Kind;
  UINT32 Default;
  std::string Expected;  // a number in decimal, or the text
  bool Found = false;    // GetIniString's result
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.Name; }

// Parameterised on top of ConfigTest, so each case runs in a freshly set-up fixture with its own
// installed text.
class LookupTest : public ConfigTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, ReadsTheValueThatTheRulesSelect) {
  const LookupCase& c = GetParam();
  // Install normalises first, so cases can be written in mixed case and with spaces, as a real
  // file would be.
  Install(c.Text);
  switch (c.Kind) {
    case Getter::Decimal:
      EXPECT_EQ(std::to_string(GetIniDecimal(c.Section.c_str(), c.Key.c_str(), c.Default)), c.Expected);
      break;
    case Getter::Hex:
      EXPECT_EQ(std::to_string(GetIniHex(c.Section.c_str(), c.Key.c_str(), c.Default)), c.Expected);
      break;
    case Getter::String: {
      // The buffer starts non-empty, so a case expecting "" shows that GetIniString overwrites it
      // even when it returns false.
      INI_TEXT Value = "previous";
      EXPECT_EQ(GetIniString(c.Section.c_str(), c.Key.c_str(), Value), c.Found);
      EXPECT_EQ(std::string(Value), c.Expected);
      break;
    }
  }
}

// A 1100-character value; LongLineIsCut expects only its first 1019 characters back from
// GetIniString.
const std::string kLongLine = "[S]\r\nKey=" + std::string(1100, 'v') + "\r\n";

// Among these: a key is still found after its section has ended (KeyFromALaterSection), "flag=" is
// matched inside "ecflag=" first, a leading tab reads as 0, 4294967296 saturates to 4294967295,
// and section names of 125 and key names of 62 characters are the longest that are found.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookupTest,
    testing::Values(
        LookupCase{"SpacesAroundEquals", "[Log_file]\r\nFlag = 1\r\n", "Log_file", "Flag", Getter::Decimal, 0, "1"},
        LookupCase{"UpperCaseKeyIndented", "[Log_file]\r\n  FLAG=1\r\n", "Log_file", "Flag", Getter::Decimal, 0, "1"},
        LookupCase{"LowerCaseKeyIndented", "[log_file]\r\n   flag=1\r\n", "LOG_FILE", "FLAG", Getter::Decimal, 0,
                   "1"},
        LookupCase{"LastLineWithoutLineFeed", "[Log_file]\r\nFlag=1", "Log_file", "Flag", Getter::Decimal, 0, "1"},
        LookupCase{"CommentInColumnOne", "[Log_file]\r\n;Flag=1\r\n", "Log_file", "Flag", Getter::Decimal, 7, "7"},
        LookupCase{"IndentedCommentIsAKey", "[Log_file]\r\n  ;Flag=1\r\n", "Log_file", "Flag", Getter::Decimal, 0,
                   "1"},
        LookupCase{"KeyFromALaterSection", "[A]\r\nX=1\r\n[B]\r\nKey=5\r\n", "A", "Key", Getter::Decimal, 0, "5"},
        LookupCase{"SubstringOfALongerKey", "[UpdateEC]\r\nECFlag=1\r\nFlag=0\r\n", "UpdateEC", "Flag",
                   Getter::Decimal, 0, "1"},
        LookupCase{"KeyOnlyBeforeTheSection", "Key=5\r\n[A]\r\n", "A", "Key", Getter::Decimal, 9, "9"},
        LookupCase{"MissingSection", "[A]\r\nKey=5\r\n", "B", "Key", Getter::Decimal, 9, "9"},
        LookupCase{"EmptyValueKeepsTheDefault", "[UI]\r\nElapse=\r\n", "UI", "Elapse", Getter::Decimal, 7, "7"},
        LookupCase{"TextAfterTheNumber", "[AC_Adapter]\r\nBatteryBound=25%\r\n", "AC_Adapter", "BatteryBound",
                   Getter::Decimal, 0, "25"},
        LookupCase{"TabBeforeTheDigits", "[AC_Adapter]\r\nBatteryBound=\t25\r\n", "AC_Adapter", "BatteryBound",
                   Getter::Decimal, 255, "0"},
        LookupCase{"PairedValue", "[FlashComplete]\r\nAction=2,0\r\n", "FlashComplete", "Action", Getter::Decimal, 9,
                   "2"},
        LookupCase{"ValueEndsAtEquals", "[S]\r\nAction=2=5\r\n", "S", "Action", Getter::Decimal, 9, "2"},
        LookupCase{"EqualsRunSkipped", "[S]\r\nKey==5\r\n", "S", "Key", Getter::Decimal, 9, "5"},
        LookupCase{"NoSign", "[S]\r\nKey=-1\r\n", "S", "Key", Getter::Decimal, 9, "0"},
        LookupCase{"Saturates", "[S]\r\nKey=4294967296\r\n", "S", "Key", Getter::Decimal, 9, "4294967295"},
        LookupCase{"HexWithPrefix", "[UpdateEC]\r\nMaskByte3=0x1f\r\n", "UpdateEC", "MaskByte3", Getter::Hex, 0, "31"},
        LookupCase{"HexUpperCase", "[UpdateEC]\r\nMaskByte3=1F\r\n", "UpdateEC", "MaskByte3", Getter::Hex, 0, "31"},
        LookupCase{"HexAfterASpace", "[UpdateEC]\r\nMaskByte3= 1f\r\n", "UpdateEC", "MaskByte3", Getter::Hex, 0,
                   "31"},
        LookupCase{"HexMissing", "[UpdateEC]\r\n", "UpdateEC", "MaskByte3", Getter::Hex, 0x40, "64"},
        LookupCase{"TextKeepsItsCase", "[BIOSVersionFormat]\r\nVersionFormat = TXXX.N\r\n", "BIOSVersionFormat",
                   "VersionFormat", Getter::String, 0, "TXXX.N", true},
        LookupCase{"SectionInAnyCase", "[updateec]\r\nMEFileName=Me.bin\r\n", "UpdateEC", "mefilename",
                   Getter::String, 0, "Me.bin", true},
        LookupCase{"TextWithoutItsCr", "[S]\r\nName=a b \r\n", "S", "Name", Getter::String, 0, "a b ", true},
        LookupCase{"EmptyTextValue", "[CommonFlash]\r\nSwitchString=\r\n", "CommonFlash", "SwitchString",
                   Getter::String, 0, "", false},
        LookupCase{"MissingTextKey", "[S]\r\n", "S", "Name", Getter::String, 0, "", false},
        LookupCase{"LongLineIsCut", kLongLine, "S", "Key", Getter::String, 0, std::string(1019, 'v'), true},
        LookupCase{"SectionNameTooLong", "[" + std::string(126, 's') + "]\r\nKey=1\r\n", std::string(126, 's'), "Key",
                   Getter::Decimal, 9, "9"},
        LookupCase{"SectionNameLongest", "[" + std::string(125, 's') + "]\r\nKey=1\r\n", std::string(125, 's'), "Key",
                   Getter::Decimal, 9, "1"},
        LookupCase{"KeyNameTooLong", "[S]\r\n" + std::string(63, 'k') + "=1\r\n", "S", std::string(63, 'k'),
                   Getter::Decimal, 9, "9"},
        LookupCase{"KeyNameLongest", "[S]\r\n" + std::string(62, 'k') + "=1\r\n", "S", std::string(62, 'k'),
                   Getter::Decimal, 9, "1"}),
    [](const testing::TestParamInfo<LookupCase>& Info) { return Info.param.Name; });

// With no text installed, each getter gives its default, GetIniString also empties its buffer and
// returns false, and neither search finds anything.
TEST_F(IniLookupTest, WithoutATextEveryGetterGivesItsDefault) {
  EXPECT_EQ(GetIniDecimal("Others", "SMIErrorRetry", 5), 5u);
  EXPECT_EQ(GetIniHex("UpdateEC", "MaskByte0", 0x11), 0x11u);
  INI_TEXT Value = "Zephrun.Log";
  EXPECT_FALSE(GetIniString("Log_file", "FileName", Value));
  EXPECT_STREQ(Value, "");
  EXPECT_FALSE(IsIniSectionPresent("Others"));
  EXPECT_FALSE(FindIniValue("Others", "SMIErrorRetry", Value));
}

// Presence means finding the bracketed header: "x" is only a key and "Common" only a prefix of a
// header name, so neither counts, while "COMMONFLASH" matches in any case.
TEST_F(IniLookupTest, SectionPresenceIsASearchForItsHeader) {
  Install("[CommonFlash]\r\nx=1\r\nCommonFlashY=2\r\n");
  EXPECT_TRUE(IsIniSectionPresent("COMMONFLASH"));
  EXPECT_FALSE(IsIniSectionPresent("x"));
  EXPECT_FALSE(IsIniSectionPresent("Common"));
}

// One outstanding pool block after two installs shows that the second released the first; after
// FreeIniText, CurrentIniText gives nullptr and overwrites the 99 with 0.
TEST_F(IniLookupTest, InstallingATextReleasesThePreviousOne) {
  Install("[A]\r\nk=1\r\n");
  Install("[B]\r\nk=2\r\n");
  EXPECT_EQ(Env.Memory().OutstandingPool().size(), 1u);
  EXPECT_EQ(GetIniDecimal("A", "k", 0), 0u);
  EXPECT_EQ(GetIniDecimal("B", "k", 0), 2u);
  FreeIniText();
  UINT32 Length = 99;
  EXPECT_EQ(CurrentIniText(&Length), nullptr);
  EXPECT_EQ(Length, 0u);
}

// One getter call and the exact log text it should add after the log is on.
struct EchoCase {
  std::string Name;
  std::string Text;
  Getter Kind;
  std::string Section;
  std::string Key;
  UINT32 Default;
  std::string Previous;  // GetIniString's buffer on entry
  std::string Logged;
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.Name; }

class EchoTest : public ConfigTest, public testing::WithParamInterface<EchoCase> {};

// LogOn comes after Install, so only the line the getter writes is compared.
TEST_P(EchoTest, WritesALevelZeroLineOnlyForAChangedValue) {
  const EchoCase& c = GetParam();
  Install(c.Text);
  LogOn();
  if (c.Kind == Getter::String) {
    // Zeroed and filled with at most sizeof(Value) - 1 characters, so the copied default always
    // stays NUL-terminated.
    INI_TEXT Value = {};
    c.Previous.copy(Value, sizeof(Value) - 1);
    GetIniString(c.Section.c_str(), c.Key.c_str(), Value);
  } else if (c.Kind == Getter::Hex) {
    GetIniHex(c.Section.c_str(), c.Key.c_str(), c.Default);
  } else {
    GetIniDecimal(c.Section.c_str(), c.Key.c_str(), c.Default);
  }
  EXPECT_EQ(Logged(), c.Logged);
}

// Echo lines read " [section] key=value\r\n" with the names lower-cased: a hex value is printed in
// decimal, a text equal to the old value ignoring case writes nothing, and a missing key writes an
// empty value only when that empties a non-empty buffer.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoTest,
    testing::Values(
        EchoCase{"ChangedNumber", "[Others]\r\nSMIErrorRetry=7\r\n", Getter::Decimal, "Others", "SMIErrorRetry", 5, "",
                 " [others] smierrorretry=7\r\n"},
        EchoCase{"NumberEqualToTheDefault", "[Others]\r\nSMIErrorRetry=5\r\n", Getter::Decimal, "Others",
                 "SMIErrorRetry", 5, "", ""},
        EchoCase{"MissingNumber", "[Others]\r\n", Getter::Decimal, "Others", "SMIErrorRetry", 5, "", ""},
        EchoCase{"HexPrintedInDecimal", "[UpdateEC]\r\nMaskByte3=0x1f\r\n", Getter::Hex, "UpdateEC", "MaskByte3", 0, "",
                 " [updateec] maskbyte3=31\r\n"},
        EchoCase{"ChangedText", "[UpdateOEMME]\r\nMEFileName=Me.bin\r\n", Getter::String, "UpdateOEMME", "MEFileName",
                 0, "", " [updateoemme] mefilename=Me.bin\r\n"},
        EchoCase{"TextEqualIgnoringCase", "[Log_file]\r\nFileName=ZEPHRUN.LOG\r\n", Getter::String, "Log_file",
                 "FileName", 0, "Zephrun.Log", ""},
        EchoCase{"MissingTextEmptiesADefault", "[Log_file]\r\n", Getter::String, "Log_file", "FileName", 0,
                 "Zephrun.Log", " [log_file] filename=\r\n"},
        EchoCase{"MissingTextWithoutDefault", "[Log_file]\r\n", Getter::String, "Log_file", "FileName", 0, "", ""}),
    [](const testing::TestParamInfo<EchoCase>& Info) { return Info.param.Name; });

}  // namespace
