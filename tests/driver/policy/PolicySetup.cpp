/*
 * Feeds the driver the platform.ini text and the command-line options a policy test asks for,
 * through LoadOption and ProcessArgument. Each helper fails the test with ASSERT, which only
 * returns from the helper, so callers wrap them in ASSERT_NO_FATAL_FAILURE.
 */
#include "tests/driver/policy/PolicySetup.h"

#include <gtest/gtest.h>

#include "driver/cmdline/CommandLine.h"
#include "driver/config/Settings.h"
#include "tests/driver/core/DriverHarness.h"

namespace policytest {

void LoadIni(const std::string& Ini) {
  if (Ini.empty()) {
    return;
  }
  // LoadOption takes a writable buffer and its length by pointer, so it is handed a copy.
  std::string text = Ini;
  UINT32 length = UINT32(text.size());
  ASSERT_TRUE(LoadOption(text.data(), &length, FALSE));
}

void RecordOptions(const std::vector<std::u16string>& Options) {
  for (const std::u16string& option : Options) {
    std::u16string token = option;
    // Each option is processed from its own writable copy, and a refusal names the option in
    // ASCII.
    ASSERT_TRUE(ProcessArgument(token.data())) << drivertest::Ascii(option);
  }
}

}  // namespace policytest
