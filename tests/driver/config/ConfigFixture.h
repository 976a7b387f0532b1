// Configuration code called directly in the host environment, with a USB
// volume for the debug log and helpers to install or load INI texts.
#pragma once
#include <string>

#include "driver/config/IniText.h"
#include "tests/driver/core/DriverHarness.h"

class ConfigTest : public drivertest::DriverTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Normalises Text and installs it as the current INI text.
  void Install(const std::string& Text);
  // LoadOption of Text; the normalised caller's copy lands in Normalised.
  bool Load(const std::string& Text, bool ReadMultiFd = false);
  // Turns the log on as [Log_file] Flag=1 does and returns what is logged
  // from now on through Logged().
  void LogOn();
  std::string Logged() const;

  std::string Normalised;

 private:
  size_t LogStart_ = 0;
};
