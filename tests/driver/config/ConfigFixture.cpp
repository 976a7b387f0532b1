/*
 * Sets up configuration tests with a USB volume and the driver called directly, and frees
 * resources and debug output after each test. Install passes INI text through normalisation into
 * the driver, Load runs LoadOption on a copy and keeps the normalised text, and LogOn turns on
 * file logging and marks where Logged starts reading.
 */
#include "tests/driver/config/ConfigFixture.h"

#include <cstring>

#include "base/MemoryAllocation.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/Resources.h"

void ConfigTest::SetUp() {
  DriverTest::SetUp();
  AddVolume("usb", VolumeKind::Usb);
  UseDriverDirectly();
}

void ConfigTest::TearDown() {
  FreeResource();
  ReleaseDebugOutput();
  DriverTest::TearDown();
}

void ConfigTest::Install(const std::string& Text) {
  // The zeroed buffer is one byte longer than the text, so a terminator follows it.
  CHAR8* Buffer = static_cast<CHAR8*>(AllocateZeroPool(Text.size() + 1));
  ASSERT_NE(Buffer, nullptr);
  std::memcpy(Buffer, Text.data(), Text.size());
  InstallIniText(Buffer, NormalizeIniText(Buffer, static_cast<UINT32>(Text.size())));
}

bool ConfigTest::Load(const std::string& Text, bool ReadMultiFd) {
  std::string Copy = Text;
  UINT32 Length = static_cast<UINT32>(Copy.size());
  const bool Loaded = LoadOption(Copy.data(), &Length, ReadMultiFd ? TRUE : FALSE);
  Normalised = Copy.substr(0, Length);
  return Loaded;
}

void ConfigTest::LogOn() {
  gSettings.Log_file.Flag = 1;
  DebugMessage(0, u"");
  LogStart_ = Log("usb").size();
}

std::string ConfigTest::Logged() const { return Log("usb").substr(LogStart_); }
