// The OEM ME update: the script on the disk when the shell runs it, the
// command line the shell gets, what is left afterwards and what the user
// sees of the tool's error log.
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/companion/Me.h"
#include "driver/config/Settings.h"
#include "driver/core/HostValues.h"
#include "tests/driver/smi/TeluxHarness.h"

namespace {
using smitest::TeluxTest;
using testing::HasSubstr;

// The tool has to be on the "usb" volume; the script and the error log are written and removed
// there around the shell run.
const char kTool[] = "FwUpdLcl.efi";
const char kScript[] = "FwUpdVossel.nsh";
const char kErrorLog[] = "error.log";

class OemMeTest : public TeluxTest {
 protected:
  // Current lets the static Shell reach this fixture; each test starts with the tool present, the
  // file ME.bin, an empty command and a shell.
  void SetUp() override {
    TeluxTest::SetUp();
    Current = this;
    PutFile("usb", kTool, "tool");
    Set("ME.bin", "");
    SetShellExecuteCallback(Shell);
  }
  void TearDown() override {
    // Cleared so a later test's shell run cannot reach a fixture that no longer exists.
    Current = nullptr;
    TeluxTest::TearDown();
  }

  // At most size minus one bytes are copied, so the last byte of each field is never written and
  // longer values are cut.
  void Set(const std::string& File, const std::string& Command) {
    std::strncpy(gSettings.UpdateOEMME.MEFileName, File.c_str(), sizeof(gSettings.UpdateOEMME.MEFileName) - 1);
    std::strncpy(gSettings.UpdateOEMME.Command, Command.c_str(), sizeof(gSettings.UpdateOEMME.Command) - 1);
  }
  std::string Raw() { return Env.Screen().RawTranscript(); }

  // The host's shell: records the command line and the script as it lies
  // on the disk, then does what the test's tool does.
  static VOID EFIAPI Shell(CHAR16* CommandLine) {
    Current->CommandLines.push_back(drivertest::Ascii(CommandLine));
    Current->ScriptsSeen.push_back(Current->HasFile("usb", kScript) ? Current->FileBytes("usb", kScript) : "<none>");
    Current->ErrorLogBeforeRun = Current->HasFile("usb", kErrorLog);
    if (Current->Tool) {
      Current->Tool();
    }
  }

  // One fixture at a time is reachable through this pointer.
  static OemMeTest* Current;
  std::vector<std::string> CommandLines;
  std::vector<std::string> ScriptsSeen;
  bool ErrorLogBeforeRun = false;
  // Empty by default, so the shell run only records.
  std::function<void()> Tool;
};

OemMeTest* OemMeTest::Current = nullptr;

struct ScriptCase {
  const char* Name;
  const char* File;
  const char* Command;
  std::string Script;
};

class OemMeScriptTest : public OemMeTest, public testing::WithParamInterface<ScriptCase> {};

TEST_P(OemMeScriptTest, RunsTheScriptThroughTheShellAndRemovesIt) {
  const ScriptCase& c = GetParam();
  Set(c.File, c.Command);
  // What earlier runs left: a longer script and a tool's error log.
  PutFile("usb", kScript, std::string(200, '#'));
  PutFile("usb", kErrorLog, "old failure\n");

  EXPECT_TRUE(UpdateOemMe());

  EXPECT_EQ(CommandLines, std::vector<std::string>{"FwUpdVossel.nsh"});
  EXPECT_EQ(ScriptsSeen, std::vector<std::string>{c.Script});
  EXPECT_FALSE(ErrorLogBeforeRun);
  // After the run the script and the log are gone, and only the tool remains.
  EXPECT_FALSE(HasFile("usb", kScript));
  EXPECT_FALSE(HasFile("usb", kErrorLog));
  EXPECT_TRUE(HasFile("usb", kTool));
  EXPECT_EQ(Raw(), "\r\n\r\n");
  EXPECT_THAT(DebugLog(), HasSubstr(" Update OEM ME by Intel tool\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr(" Update ME Script: (" + c.Script + ")\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr("<=== UpdateOemMe\r\n"));
}

// An empty command still leaves the space after the file name.
INSTANTIATE_TEST_SUITE_P(Scripts, OemMeScriptTest,
                         testing::Values(ScriptCase{"NoCommand", "ME.bin", "", "FwUpdLcl.efi -f ME.bin "},
                                         ScriptCase{"Command", "ME.bin", "-allowsv -y",
                                                    "FwUpdLcl.efi -f ME.bin -allowsv -y"},
                                         ScriptCase{"Path", "fs0:\\me\\ME_11.bin", "-y",
                                                    "FwUpdLcl.efi -f fs0:\\me\\ME_11.bin -y"}),
                         [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.Name); });

struct ErrorLogCase {
  const char* Name;
  std::string Log;
  std::string Shown;
};

class OemMeErrorLogTest : public OemMeTest, public testing::WithParamInterface<ErrorLogCase> {};

// Only the bytes before the log's last byte are shown: "x" shows nothing and 701 bytes show 700.
TEST_P(OemMeErrorLogTest, ShowsTheLogWithoutItsLastByteAndFails) {
  const ErrorLogCase& c = GetParam();
  Tool = [this, &c] { PutFile("usb", kErrorLog, c.Log); };

  EXPECT_FALSE(UpdateOemMe());

  EXPECT_EQ(Raw(), "\r\n ===== Warning (FwUpdLcl.efi) ========\r\n  " + c.Shown + "\r\n ==========\r\n");
  // A log that the tool writes stays on the disk, while the script is still removed.
  EXPECT_EQ(FileBytes("usb", kErrorLog), c.Log);  // left for the user
  EXPECT_FALSE(HasFile("usb", kScript));
  EXPECT_THAT(DebugLog(), HasSubstr("<=== UpdateOemMe (Log file found, error occur)\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Logs, OemMeErrorLogTest,
    testing::Values(ErrorLogCase{"LineEnd", "Error 8716: Invalid usage\n", "Error 8716: Invalid usage"},
                    ErrorLogCase{"TwoLines", "FW Update failed.\r\nError 8199\r\n", "FW Update failed.\r\nError 8199\r"},
                    ErrorLogCase{"OneByte", "x", ""}, ErrorLogCase{"Empty", "", ""},
                    ErrorLogCase{"LongerThanOnePrint", std::string(700, 'e') + "!", std::string(700, 'e')}),
    [](const testing::TestParamInfo<ErrorLogCase>& info) { return std::string(info.param.Name); });

// With the tool in the current directory fs0:\EFI\Tools, the script is written there and the error
// log is read from there.
TEST_F(OemMeTest, WorksInTheHostsCurrentDirectory) {
  std::filesystem::create_directories(HostPath("usb", "EFI/Tools"));
  PutFile("usb", "EFI/Tools/FwUpdLcl.efi", "tool");
  std::filesystem::remove(HostPath("usb", kTool));
  CHAR16 directory[] = u"fs0:\\EFI\\Tools";
  SetCurrentDirectory(directory);
  // The shell's view of the script, in the same directory.
  std::string script;
  Tool = [this, &script] {
    script = FileBytes("usb", "EFI/Tools/FwUpdVossel.nsh");
    PutFile("usb", "EFI/Tools/error.log", "Error 8199\n");
  };

  EXPECT_FALSE(UpdateOemMe());

  EXPECT_EQ(script, "FwUpdLcl.efi -f ME.bin ");
  EXPECT_FALSE(HasFile("usb", "EFI/Tools/FwUpdVossel.nsh"));
  EXPECT_THAT(Raw(), HasSubstr("  Error 8199\r\n ==========\r\n"));
}

// An empty file name counts as success with no shell run and nothing on the screen.
TEST_F(OemMeTest, WithoutAFileNameThereIsNothingToDo) {
  Set("", "-y");

  EXPECT_TRUE(UpdateOemMe());

  EXPECT_TRUE(CommandLines.empty());
  EXPECT_EQ(Raw(), "");
  EXPECT_THAT(DebugLog(), HasSubstr("<=== UpdateOemMe (ME filename is empty)\r\n"));
}

// The tool check comes before the script is written.
TEST_F(OemMeTest, AMissingToolStopsBeforeTheScript) {
  std::filesystem::remove(HostPath("usb", kTool));

  EXPECT_FALSE(UpdateOemMe());

  EXPECT_EQ(Raw(), "Warning!\r\n Utility FwUpdLcl.efi not found.\r\n");
  EXPECT_TRUE(CommandLines.empty());
  EXPECT_FALSE(HasFile("usb", kScript));
  EXPECT_THAT(DebugLog(), HasSubstr(" Utility FwUpdLcl.efi (not found)\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr("<=== UpdateOemMe (ME file not found in package)\r\n"));
}

// Without a shell callback the update fails before writing the script.
TEST_F(OemMeTest, WithoutAShellNothingIsWritten) {
  SetShellExecuteCallback(nullptr);

  EXPECT_FALSE(UpdateOemMe());

  EXPECT_EQ(Raw(), "Error: [UpdateOEMME] needs a shell to run FwUpdLcl.efi; none was given.\r\n");
  EXPECT_FALSE(HasFile("usb", kScript));
  EXPECT_THAT(DebugLog(), HasSubstr("<=== UpdateOemMe (Shell execute callback not set)\r\n"));
}

struct UnsafeCase {
  const char* Name;
  const char* File;
  const char* Command;
  // True when the file name is the refused value, false when the command is.
  bool FileRefused;  // else the command
};

class OemMeUnsafeTest : public OemMeTest, public testing::WithParamInterface<UnsafeCase> {};

// A refused value writes no script, runs no shell and leaves an existing error log as it was.
TEST_P(OemMeUnsafeTest, IsRefusedBeforeAnythingIsWritten) {
  const UnsafeCase& c = GetParam();
  Set(c.File, c.Command);
  PutFile("usb", kErrorLog, "kept");

  EXPECT_FALSE(UpdateOemMe());

  EXPECT_EQ(Raw(), c.FileRefused ? "Error: [UpdateOEMME] MEFileName is not a plain file name.\r\n"
                                 : "Error: [UpdateOEMME] Command contains characters the shell would interpret.\r\n");
  EXPECT_TRUE(CommandLines.empty());
  EXPECT_FALSE(HasFile("usb", kScript));
  EXPECT_EQ(FileBytes("usb", kErrorLog), "kept");
  EXPECT_THAT(DebugLog(), HasSubstr(c.FileRefused ? "<=== UpdateOemMe (ME filename not allowed)\r\n"
                                                  : "<=== UpdateOemMe (ME command not allowed)\r\n"));
}

// File names are refused for separators, redirection, variables, parent paths and a leading dash;
// commands are refused for separators, pipes, quotes, escapes and line breaks.
INSTANTIATE_TEST_SUITE_P(
    Values, OemMeUnsafeTest,
    testing::Values(UnsafeCase{"FileWithSeparator", "ME.bin;reset -s", "", true},
                    UnsafeCase{"FileWithRedirection", "ME.bin>fs0:\\x", "", true},
                    UnsafeCase{"FileWithVariable", "%cwd%ME.bin", "", true},
                    UnsafeCase{"FileOutsideTheDirectory", "..\\ME.bin", "", true},
                    UnsafeCase{"FileAsAnOption", "-h", "", true},
                    UnsafeCase{"CommandWithSeparator", "ME.bin", "-y & reset", false},
                    UnsafeCase{"CommandWithPipe", "ME.bin", "-y | rm x", false},
                    UnsafeCase{"CommandWithQuote", "ME.bin", "\"-y\"", false},
                    UnsafeCase{"CommandWithEscape", "ME.bin", "-y^", false},
                    UnsafeCase{"CommandWithLineBreak", "ME.bin", "-y\r\nreset", false}),
    [](const testing::TestParamInfo<UnsafeCase>& info) { return std::string(info.param.Name); });

}  // namespace
