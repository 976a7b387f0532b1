// The whole check: the image file name, the joined option text, the
// debug switch, -extrFD's directory and package mode.
#include "driver/cmdline/Options.h"
#include "driver/core/Debug.h"
#include "driver/core/HostValues.h"
#include "tests/driver/cmdline/CommandLineFixture.h"

namespace {
using cmdlinetest::CommandLineTest;

// Arguments is the whole argv, program path included; FileName and Joined are what
// CheckCommandLine is expected to write.
struct JoinCase {
  const char* Name;
  std::vector<std::u16string> Arguments;
  std::u16string FileName;
  std::u16string Joined;
};

class JoinTest : public CommandLineTest, public testing::WithParamInterface<JoinCase> {};

TEST_P(JoinTest, TakesFileNameAndJoinsOptions) {
  const JoinCase& c = GetParam();
  // Seeding a non-empty name makes the cases that expect an empty file name prove that Check
  // clears it.
  FileName[0] = u'?';

  EXPECT_TRUE(Check(c.Arguments));

  EXPECT_EQ(std::u16string(FileName), c.FileName);
  EXPECT_EQ(std::u16string(JoinedText), c.Joined);
  EXPECT_EQ(Screen(), "");
}

// As these cases show, argument 1 becomes the file name only when it is not an option, and every
// later non-empty argument is appended after one space: {shell.efi, image.fd, -bios, /fv} gives
// "image.fd" and " -bios /fv". Spaces inside an argument are kept as typed.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, JoinTest,
    testing::Values(JoinCase{"ProgramOnly", {u"shell.efi"}, u"", u""},
                    JoinCase{"NoArgumentsAtAll", {}, u"", u""},
                    JoinCase{"FileOnly", {u"shell.efi", u"image.fd"}, u"image.fd", u""},
                    JoinCase{"FileAndOptions", {u"shell.efi", u"image.fd", u"-bios", u"/fv"}, u"image.fd",
                             u" -bios /fv"},
                    JoinCase{"OptionsOnly", {u"shell.efi", u"-bios", u"-n"}, u"", u" -bios -n"},
                    JoinCase{"EmptyArgumentsSkipped", {u"shell.efi", u"-bios", u"", u"-n"}, u"", u" -bios -n"},
                    JoinCase{"SpacesInsideArgument", {u"shell.efi", u"image.fd", u"-bios   -fv "}, u"image.fd",
                             u" -bios   -fv "},
                    JoinCase{"EmptyFirstArgument", {u"shell.efi", u"", u"-n"}, u"", u" -n"}),
    [](const testing::TestParamInfo<JoinCase>& Info) { return std::string(Info.param.Name); });

// The joined text keeps "-bios   -fv " whole, yet both -bios and force type 0x02 (-fv) are
// recorded, so the pieces of one argument are processed separately.
TEST_F(CommandLineTest, SpacesSplitOptionsInsideOneArgument) {
  EXPECT_TRUE(Check({u"shell.efi", u"image.fd", u"-bios   -fv "}));

  EXPECT_EQ(GetOption(OptionBios), 1);
  EXPECT_EQ(gOptions.ForceTypeTable[0x02], 1);
}

struct DebugScanCase {
  const char* Name;
  std::vector<std::u16string> Arguments;
  bool On;
};

class ScanDebugOptionTest : public CommandLineTest, public testing::WithParamInterface<DebugScanCase> {};

// ScanDebugOption runs alone here. The level-4 message that follows shows that the switch really
// gates the log: the text appears only when the scan turned debug on.
TEST_P(ScanDebugOptionTest, WholeArgumentTurnsDebugOn) {
  const DebugScanCase& c = GetParam();
  SetArguments(c.Arguments);

  ScanDebugOption();

  EXPECT_EQ(IsDebugOutputOn(), c.On);
  DebugMessage(4, u"detail\r\n");
  EXPECT_EQ(DebugLog(), c.On ? "detail\r\n" : "");
}

// Only an argument that is exactly -dbg or /dbg, in any case, counts. Longer or shorter text, a
// missing leader, or -dbg inside a larger argument does not, and argument 0 is never scanned.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ScanDebugOptionTest,
    testing::Values(DebugScanCase{"Dash", {u"shell.efi", u"-dbg"}, true},
                    DebugScanCase{"Upper", {u"shell.efi", u"image.fd", u"-DBG"}, true},
                    DebugScanCase{"Slash", {u"shell.efi", u"-bios", u"/Dbg"}, true},
                    DebugScanCase{"Longer", {u"shell.efi", u"-dbgx"}, false},
                    DebugScanCase{"Shorter", {u"shell.efi", u"-db"}, false},
                    DebugScanCase{"NoLeader", {u"shell.efi", u"dbg"}, false},
                    DebugScanCase{"InsideArgument", {u"shell.efi", u"-bios -dbg"}, false},
                    DebugScanCase{"ProgramPathIgnored", {u"-dbg"}, false}),
    [](const testing::TestParamInfo<DebugScanCase>& Info) { return std::string(Info.param.Name); });

// The option table accepts -dbgx (it logs as -dbg), but only the whole-argument pre-scan switches
// debug output on.
TEST_F(CommandLineTest, DbgTokenIsAcceptedWithoutTurningDebugOn) {
  EXPECT_TRUE(Check({u"shell.efi", u"-dbgx"}));

  EXPECT_FALSE(IsDebugOutputOn());
}

struct ExtractCase {
  const char* Name;
  // Null means no current directory is set before Check.
  const char16_t* CurrentDirectory;
  std::vector<std::u16string> Arguments;
  std::u16string Directory;
  std::u16string Joined;
};

class ExtractDirectoryTest : public CommandLineTest, public testing::WithParamInterface<ExtractCase> {};

// The default directory comes from the current directory with its volume prefix replaced by ".",
// plus the program's base name up to its first dot and "_FD". For example, "fs0:\\tools" with
// "fs0:\\pkg\\Flash.v2.efi" gives ".\\tools\\Flash_FD".
TEST_P(ExtractDirectoryTest, RecordsDirectory) {
  const ExtractCase& c = GetParam();
  if (c.CurrentDirectory != nullptr) {
    SetCurrentDirectory(const_cast<CHAR16*>(c.CurrentDirectory));
  }

  EXPECT_TRUE(Check(c.Arguments));

  EXPECT_EQ(GetOption(OptionExtractFd), 1);
  EXPECT_EQ(std::u16string(gOptions.ExtractDirectory), c.Directory);
  EXPECT_EQ(std::u16string(JoinedText), c.Joined);
}

// A following argument replaces the default, with one trailing backslash dropped ("out\\" becomes
// "out"), and it never appears in the joined text. With no current directory, only the "Flash_FD"
// part remains.
INSTANTIATE_TEST_SUITE_P(
    Directories, ExtractDirectoryTest,
    testing::Values(ExtractCase{"Default", u"fs0:\\tools", {u"fs0:\\pkg\\Flash.v2.efi", u"-extrFD"},
                                u".\\tools\\Flash_FD", u" -extrFD"},
                    ExtractCase{"DefaultBeforeOption", u"fs0:\\tools", {u"Flash", u"/EXTRFD", u"-n"},
                                u".\\tools\\Flash_FD", u" /EXTRFD -n"},
                    ExtractCase{"VolumeRoot", u"fs1:", {u"Flash.efi", u"-extrFD"}, u".\\Flash_FD", u" -extrFD"},
                    ExtractCase{"DirectoryWithoutVolume", u"Tools", {u"a:Flash.efi", u"-extrFD"},
                                u"Tools\\Flash_FD", u" -extrFD"},
                    ExtractCase{"NoDirectory", nullptr, {u"Flash.efi", u"-extrFD"}, u"Flash_FD", u" -extrFD"},
                    ExtractCase{"Given", u"fs0:", {u"Flash.efi", u"-extrfd", u"fs1:\\out"}, u"fs1:\\out", u" -extrfd"},
                    ExtractCase{"TrailingBackslash", u"fs0:", {u"Flash.efi", u"-extrfd", u"out\\"}, u"out", u" -extrfd"}),
    [](const testing::TestParamInfo<ExtractCase>& Info) { return std::string(Info.param.Name); });

// The directory argument is emptied in the test-owned storage, and -n after it is still processed,
// reading 1 at query id 18.
TEST_F(CommandLineTest, ExtractDirectoryArgumentIsBlanked) {
  EXPECT_TRUE(Check({u"Flash.efi", u"-extrfd", u"out", u"-n"}));

  EXPECT_EQ(Argument(2), u"");
  EXPECT_EQ(GetOptionFlag(18), 1);
}

TEST_F(CommandLineTest, ExtractDirectoryLogged) {
  SetCurrentDirectory(const_cast<CHAR16*>(u"fs0:"));
  SetDebugSwitch(TRUE);

  EXPECT_TRUE(Check({u"Flash.efi", u"-extrFD"}));

  // The pre-scan writes its two lines (lowercase -extrfd) before ProcessArgument's own trace,
  // which names the option as -extrFD.
  EXPECT_EQ(DebugLog(),
            "Command -extrfd\r\n-extrfd |Dir| .\\Flash_FD\r\n" + cmdlinetest::ProcessTrace(" Command -extrFD\r\n"));
}

// The call count and the answer are static so that a plain function pointer can serve as the
// package filter.
struct PackageRun {
  static int Calls;
  static BOOLEAN Result;
  static BOOLEAN Filter() {
    Calls++;
    return Result;
  }
};
int PackageRun::Calls = 0;
BOOLEAN PackageRun::Result = TRUE;

class PackageModeTest : public CommandLineTest {
 protected:
  void SetUp() override {
    // The statics outlive each test, so they are reset before every one.
    CommandLineTest::SetUp();
    PackageRun::Calls = 0;
    PackageRun::Result = TRUE;
  }
};

// In package mode argument 1 is not taken as the file name. The arguments are joined first and the
// package text is appended after them. "image.fd" is then rejected as a command: the banner and
// the error are printed and Check fails, after exactly one filter call.
TEST_F(PackageModeTest, ArgumentOneIsNoFileName) {
  SetCommandLinePackage(TRUE, "-bios /n", PackageRun::Filter);

  EXPECT_FALSE(Check({u"shell.efi", u"image.fd"}));

  EXPECT_EQ(PackageRun::Calls, 1);
  EXPECT_EQ(std::u16string(FileName), u"");
  EXPECT_EQ(std::u16string(JoinedText), u" image.fd -bios /n");
  EXPECT_EQ(Screen(), cmdlinetest::kShellBanner + std::string("Error command: image.fd (Invalid command)\r\n"));
}

// Options from the package text are processed like typed ones: -s answers id 17 and /n answers id
// 18.
TEST_F(PackageModeTest, PackageOptionsRecorded) {
  SetCommandLinePackage(TRUE, "-bios /n", PackageRun::Filter);

  EXPECT_TRUE(Check({u"shell.efi", u"-s"}));

  EXPECT_EQ(std::u16string(JoinedText), u" -s -bios /n");
  EXPECT_EQ(GetOption(OptionBios), 1);
  EXPECT_EQ(GetOptionFlag(18), 1);
  EXPECT_EQ(GetOptionFlag(17), 1);
}

// With empty package text and no arguments, the joined text is still a single space.
TEST_F(PackageModeTest, EmptyPackageTextWithoutArguments) {
  SetCommandLinePackage(TRUE, "", PackageRun::Filter);

  EXPECT_TRUE(Check({u"shell.efi"}));

  EXPECT_EQ(std::u16string(JoinedText), u" ");
}

// The refusal comes before the OEM pre-scan: the list stays empty and the value argument is not
// blanked.
TEST_F(PackageModeTest, FilterRefusalFailsBeforeAnyScan) {
  PackageRun::Result = FALSE;
  SetCommandLinePackage(TRUE, "-bios", PackageRun::Filter);

  EXPECT_FALSE(Check({u"shell.efi", u"-OemCus", u"cus1"}));

  EXPECT_EQ(PackageRun::Calls, 1);
  EXPECT_STREQ(gOptions.OemParameterList, "");
  EXPECT_EQ(Argument(2), u"cus1");
}

// Without a filter, Check fails before any option is recorded.
TEST_F(PackageModeTest, MissingFilterFails) {
  SetCommandLinePackage(TRUE, "-bios", nullptr);

  EXPECT_FALSE(Check({u"shell.efi"}));

  EXPECT_EQ(GetOption(OptionBios), 0);
}
}  // namespace
