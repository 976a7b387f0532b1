/*
 * Builds the shared fixture for the command-line tests. SetUp prepares the driver for direct
 * calls, adds a USB volume that receives the debug log, and clears the screen. SetArguments copies
 * each UTF-16 argument into NUL-terminated buffers that the test owns, so Check and Process can
 * hand CheckCommandLine and ProcessArgument writable text. ProcessTrace builds the entry and exit
 * lines that frame one ProcessArgument call in the log.
 */
#include "tests/driver/cmdline/CommandLineFixture.h"

#include "driver/core/HostValues.h"

namespace cmdlinetest {

const char* const kShellBanner = "\r\n\r\n                Orvanta Zephrun (Kestrune) Version 1.3p\r\n\r\n\r\n";

std::string ProcessTrace(const std::string& Lines, const char* Reason) {
  // A null Reason gives a bare exit line, as on success; any other Reason is written in
  // parentheses on that line.
  const std::string exit = Reason == nullptr ? "<=== ProcessArgument\r\n"
                                             : std::string("<=== ProcessArgument (") + Reason + ")\r\n";
  return "===> ProcessArgument\r\n" + Lines + exit;
}

void CommandLineTest::SetUp() {
  DriverTest::SetUp();
  AddVolume("usb", VolumeKind::Usb);
  UseDriverDirectly();
  Env.Screen().ClearTranscripts();
}

void CommandLineTest::SetArguments(const std::vector<std::u16string>& Arguments) {
  Storage.clear();
  Argv.clear();
  for (const std::u16string& argument : Arguments) {
    Storage.emplace_back(argument.begin(), argument.end());
    Storage.back().push_back(0);
  }
  // Pointers are collected in a second pass, only after Storage has stopped growing.
  for (std::vector<CHAR16>& argument : Storage) {
    Argv.push_back(argument.data());
  }
  SetCommandLineArgument(Argv.size(), Argv.data());
}

bool CommandLineTest::Check(const std::vector<std::u16string>& Arguments) {
  SetArguments(Arguments);
  return CheckCommandLine(FileName, JoinedText);
}

bool CommandLineTest::Process(const std::u16string& Token) {
  std::vector<CHAR16> text(Token.begin(), Token.end());
  text.push_back(0);
  return ProcessArgument(text.data());
}

void CommandLineTest::ProcessAll(const std::vector<std::u16string>& Tokens) {
  for (const std::u16string& token : Tokens) {
    EXPECT_TRUE(Process(token)) << drivertest::Ascii(token);
  }
}

}  // namespace cmdlinetest
