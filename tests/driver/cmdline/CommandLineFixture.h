// The driver prepared for direct calls, a volume for its debug log, and a
// command line handed over as a shell host would.
#pragma once
#include <string>
#include <vector>

#include "driver/cmdline/CommandLine.h"
#include "tests/driver/core/DriverHarness.h"

namespace cmdlinetest {

// The shell flow's banner as the console shows it.
extern const char* const kShellBanner;

// The debug log of one ProcessArgument call that wrote Lines and ended
// with Reason (none on success).
std::string ProcessTrace(const std::string& Lines, const char* Reason = nullptr);

class CommandLineTest : public drivertest::DriverTest {
 protected:
  void SetUp() override;

  // Argument 0 is the program path; the strings stay owned by the test so
  // that the pre-scans may blank them.
  void SetArguments(const std::vector<std::u16string>& Arguments);
  // SetArguments, then CheckCommandLine into FileName and JoinedText.
  bool Check(const std::vector<std::u16string>& Arguments);
  // ProcessArgument on a writable copy of Token.
  bool Process(const std::u16string& Token);
  // Process on each token, each expected to be accepted.
  void ProcessAll(const std::vector<std::u16string>& Tokens);

  std::string Screen() { return Env.Screen().RawTranscript(); }
  std::string DebugLog() const { return Log("usb"); }
  std::u16string Argument(size_t Index) const { return Storage[Index].data(); }

  CHAR16 FileName[IMAGE_FILE_NAME_CHARS] = {};
  CHAR16 JoinedText[JOINED_OPTION_TEXT_CHARS] = {};
  std::vector<std::vector<CHAR16>> Storage;
  std::vector<CHAR16*> Argv;
};

}  // namespace cmdlinetest
