/*
 * Packs INI text and filler images onto the driver image, starts that image in the host
 * environment, and reads or presets the FlashINISettings variable for the SourcesTest cases.
 * Engine appends BIOS, INI and ME containers to the driver image read from the product images.
 * StartEngine hands those bytes to the environment's LoadImage and StartImage, then binds the
 * library globals to the new handle. The override helpers go straight to the host variable store,
 * bypassing the driver. SetUp registers the product kinds once the base fixture is set up.
 */
#include "tests/driver/config/SourcesFixture.h"

#include "base/UefiGlobals.h"
#include "driver/config/OverrideVariable.h"
#include "tests/support/ProductImages.h"
#include "tools/parcelor/ImageGrow.h"
#include "tools/parcelor/Tags.h"

void SourcesTest::SetUp() {
  ConfigTest::SetUp();
  testsupport::RegisterProductKinds(Env);
}

fixture::Bytes SourcesTest::Engine(const std::string& Ini, bool NativeMeOnly) {
  // Packed directly: the packer refuses an empty INI text.
  const fixture::Bytes bios = NativeMeOnly ? fixture::Bytes() : fixture::Bytes(4096, 0xB1);
  const fixture::Bytes ini(Ini.begin(), Ini.end());
  const fixture::Bytes me(48, 0x3E);
  fixture::Bytes engine = testsupport::ReadProductImage("updengine.efi");
  std::string error;
  // EXPECT instead of ASSERT because gtest's ASSERT needs a void function; when packing fails the
  // error is printed and the engine is still returned.
  EXPECT_TRUE(parcelor::AppendContainers(
      engine, {{parcelor::kBiosImageTag, &bios}, {parcelor::kIniImageTag, &ini}, {parcelor::kMeImageTag, &me}},
      &error))
      << error;
  return engine;
}

void SourcesTest::StartEngine(fixture::Bytes Engine) {
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(Env.BootServices()->LoadImage(FALSE, Env.ShellImageHandle(), nullptr, Engine.data(), Engine.size(),
                                          &handle),
            EFI_SUCCESS);
  ASSERT_EQ(Env.BootServices()->StartImage(handle, nullptr, nullptr), EFI_SUCCESS);
  // Set only after both calls succeed, because a failed ASSERT returns early and leaves
  // DriverHandle as it was.
  DriverHandle = handle;
  UefiLibInitialize(DriverHandle, Env.SystemTable());
}

void SourcesTest::PresetOverride(const std::string& Text) {
  Env.Variables().Preset(FLASH_INI_SETTINGS_NAME, gFlashIniSettingsGuid, FLASH_INI_SETTINGS_ATTRIBUTES,
                         std::vector<UINT8>(Text.begin(), Text.end()));
}

std::optional<std::string> SourcesTest::Override() {
  const hostenv::Variable* v = Env.Variables().Find(FLASH_INI_SETTINGS_NAME, gFlashIniSettingsGuid);
  if (v == nullptr) {
    return std::nullopt;
  }
  return std::string(v->Data.begin(), v->Data.end());
}

UINT32 SourcesTest::OverrideAttributes() {
  const hostenv::Variable* v = Env.Variables().Find(FLASH_INI_SETTINGS_NAME, gFlashIniSettingsGuid);
  // A missing variable reads as attributes 0.
  return v == nullptr ? 0 : v->Attributes;
}

std::string SourcesTest::Screen() { return Env.Screen().PlainTranscript(); }
