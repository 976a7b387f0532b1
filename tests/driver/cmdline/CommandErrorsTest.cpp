// Every way the command line is refused, with what the user sees, and the
// trace reasons of ProcessArgument.
#include "driver/core/Debug.h"
#include "tests/driver/cmdline/CommandLineFixture.h"

namespace {
using cmdlinetest::CommandLineTest;
using cmdlinetest::kShellBanner;

// The screen for a rejected piece: the shell banner, then the piece echoed exactly as typed, in
// upper case if it was typed that way.
std::string InvalidCommand(const std::string& Piece) {
  return std::string(kShellBanner) + "Error command: " + Piece + " (Invalid command)\r\n";
}

// The screen for a bad -OemCus value: the value is quoted, and an empty string stands for a
// missing one.
std::string InvalidParameter(const std::string& Value) {
  return std::string(kShellBanner) + "\r\n\r\n\r\n\r\n    Error:\r\n    Invalid parameter \"" + Value +
         "\".\r\n    The parameter have to with prefix \"CUS\".\r\n\r\n";
}

const std::string kTypeWarning = "Warning - Type code error. (0x4-0xC)\r\n";
const std::string kFormatWarning = "Warning - Format code error.\r\n";
// 200 characters is enough to pass every length limit checked below.
const std::u16string kLong(200, u'x');

struct ErrorCase {
  const char* Name;
  std::vector<std::u16string> Arguments;
  std::string Screen;
};

class CommandErrorTest : public CommandLineTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(CommandErrorTest, RefusesWithExactMessage) {
  const ErrorCase& c = GetParam();

  // Check must refuse, and the whole screen, banner included, must match exactly. The -edt type
  // and format warnings come before the banner.
  EXPECT_FALSE(Check(c.Arguments));

  EXPECT_EQ(Screen(), c.Screen);
}

// Only the first bad piece is named, so "-yy" never shows. "-edt4f:" plus 25 letters is 32
// characters, one more than a piece holds. A 128-character file name is one too long, and two
// 203-character OEM values overflow the 256-byte block.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandErrorTest,
    testing::Values(
        ErrorCase{"LongerName", {u"shell.efi", u"-bios2"}, InvalidCommand("-bios2")},
        ErrorCase{"NoGroup", {u"shell.efi", u"image.fd", u"-x"}, InvalidCommand("-x")},
        ErrorCase{"DoubleDash", {u"shell.efi", u"--bios"}, InvalidCommand("--bios")},
        ErrorCase{"SlashAlone", {u"shell.efi", u"/"}, InvalidCommand("/")},
        ErrorCase{"FirstBadPieceOnly", {u"shell.efi", u"-bios", u"-zz", u"-yy"}, InvalidCommand("-zz")},
        ErrorCase{"FileNameAfterOption", {u"shell.efi", u"-bios", u"image.fd"}, InvalidCommand("image.fd")},
        ErrorCase{"SecondFileName", {u"shell.efi", u"image.fd", u"other.fd"}, InvalidCommand("other.fd")},
        ErrorCase{"PieceInsideArgument", {u"shell.efi", u"-bios  junk"}, InvalidCommand("junk")},
        ErrorCase{"EdtAlone", {u"shell.efi", u"-edt"}, InvalidCommand("-edt")},
        ErrorCase{"EdtType", {u"shell.efi", u"-edtdf:x"}, kTypeWarning + InvalidCommand("-edtdf:x")},
        ErrorCase{"EdtTypeShownAsTyped", {u"shell.efi", u"-EDT3F:x"}, kTypeWarning + InvalidCommand("-EDT3F:x")},
        ErrorCase{"EdtFormat", {u"shell.efi", u"-edt4x:1"}, kFormatWarning + InvalidCommand("-edt4x:1")},
        ErrorCase{"EdtFormatWithoutColon", {u"shell.efi", u"-edt4dw"}, kFormatWarning + InvalidCommand("-edt4dw")},
        ErrorCase{"OemCusPrefix", {u"shell.efi", u"-OemCus", u"XYZ"}, InvalidParameter("XYZ")},
        ErrorCase{"OemCusMissing", {u"shell.efi", u"-bios", u"/oemcus"}, InvalidParameter("")},
        ErrorCase{"OemCusShortPrefix", {u"shell.efi", u"-OEMCUS", u"cu"}, InvalidParameter("cu")},
        // The OEM parameters go to the BIOS in a 256-byte block.
        ErrorCase{"OemCusTooLong", {u"shell.efi", u"-OemCus", u"CUS" + kLong, u"-OemCus", u"CUS" + kLong},
                  InvalidParameter("CUS" + std::string(200, 'x'))},
        // An option piece holds 31 characters.
        ErrorCase{"PieceTooLong", {u"shell.efi", u"-edt4f:" + std::u16string(25, u'a')},
                  InvalidCommand("-edt4f:" + std::string(25, 'a'))},
        ErrorCase{"FileNameTooLong", {u"shell.efi", std::u16string(128, u'f')},
                  InvalidCommand(std::string(128, 'f'))},
        ErrorCase{"JoinedTextTooLong", {u"shell.efi", u"-bios", kLong, kLong, kLong},
                  InvalidCommand(std::string(200, 'x'))}),
    [](const testing::TestParamInfo<ErrorCase>& Info) { return std::string(Info.param.Name); });

// 7 + 24 = 31 characters, the most a piece holds, so it passes with nothing printed.
TEST_F(CommandLineTest, LongestPieceIsAccepted) {
  const std::u16string piece = u"-edt4f:" + std::u16string(24, u'a');

  EXPECT_TRUE(Check({u"shell.efi", piece}));

  EXPECT_EQ(Screen(), "");
}

// 127 characters is the longest file name kept, one less than the refused 128.
TEST_F(CommandLineTest, LongestFileNameIsTaken) {
  const std::u16string name(127, u'f');

  EXPECT_TRUE(Check({u"shell.efi", name}));

  EXPECT_EQ(std::u16string(FileName), name);
}

struct ReasonCase {
  const char* Name;
  const char16_t* Token;
  const char* Reason;
};

class ProcessArgumentReasonTest : public CommandLineTest, public testing::WithParamInterface<ReasonCase> {};

TEST_P(ProcessArgumentReasonTest, TracesWhyTokenFailed) {
  const ReasonCase& c = GetParam();
  SetDebugSwitch(TRUE);

  // A null token goes straight to ProcessArgument, because the Process helper cannot build a
  // string from nullptr.
  EXPECT_FALSE(c.Token == nullptr ? ProcessArgument(nullptr) : Process(c.Token));

  EXPECT_EQ(DebugLog(), cmdlinetest::ProcessTrace("", c.Reason));
}

// A token without a "-" or "/" leader is not a command. A known leader with an unknown name, or
// "-edt4f" without its ":value", is "No such command".
INSTANTIATE_TEST_SUITE_P(Reasons, ProcessArgumentReasonTest,
                         testing::Values(ReasonCase{"Null", nullptr, "Input buffer is NULL"},
                                         ReasonCase{"NoLeader", u"bios", "Not a valid command"},
                                         ReasonCase{"Empty", u"", "Not a valid command"},
                                         ReasonCase{"Unknown", u"-bios2", "No such command"},
                                         ReasonCase{"NoGroup", u"/zeta", "No such command"},
                                         ReasonCase{"EdtShort", u"-edt4f", "No such command"}),
                         [](const testing::TestParamInfo<ReasonCase>& Info) { return std::string(Info.param.Name); });
}  // namespace
