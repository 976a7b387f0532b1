// The configuration sources in the host UEFI environment: the real
// updengine image started with the INI text it carries, FlashINISettings
// in the variable store, files on a USB volume, and the screen.
#pragma once
#include <optional>
#include <string>

#include "tests/driver/config/ConfigFixture.h"
#include "tools/fixture/Bytes.h"

class SourcesTest : public ConfigTest {
 protected:
  void SetUp() override;

  // updengine.efi carrying Ini and an ME image, with a BIOS image unless
  // NativeMeOnly; Ini may be empty. As a file it is a secure capsule.
  static fixture::Bytes Engine(const std::string& Ini, bool NativeMeOnly = false);
  // Loads and starts Engine as a host does; the test then calls the
  // driver's routines with the driver's globals.
  void StartEngine(fixture::Bytes Engine);

  void PresetOverride(const std::string& Text);
  // The variable's text, or nothing when it does not exist.
  std::optional<std::string> Override();
  UINT32 OverrideAttributes();

  std::string Screen();
};

// Turns the debug log on at level 4 for as long as the text is loaded.
inline const std::string kLogAll = "[Log_file]\r\nFlag=1\r\nLevel=4\r\n";
