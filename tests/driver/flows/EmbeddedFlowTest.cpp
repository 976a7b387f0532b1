// The embedded update end to end over the legacy path: what the user sees,
// what the debug log says, what the ROM holds after, what the BIOS was
// told, and the launcher's status.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/config/OverrideVariable.h"
#include "driver/flows/Completion.h"
#include "tests/driver/flows/EmbeddedFlowFixture.h"
#include "tools/parcelor/ImageGrow.h"
#include "tools/parcelor/Tags.h"

namespace {
using namespace flowtest;

constexpr char kFailed[] = "Error: Update BIOS Failed!\n";

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

// Adds nothing to the fixture; it groups the tests that run one fixed setup rather than a table of
// cases.
class EmbeddedLegacyFlow : public EmbeddedFlowTest {};

// The image carries no BVDT ROM map and no setting asks for one: that is
// no error.
TEST_F(EmbeddedLegacyFlow, WritesTheImageShowsTheIdentitiesAndEndsWithTheCompletion) {
  StartPlatform(FlowProfile());

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  EXPECT_TRUE(RomIs(NewImage));
  const std::string screen = Screen();
  const std::string expected =
      "                           Loading New BIOS Image: Done\n\n"
      "                           Current BIOS Model Name: ZEPHYR-14\n"
      "                           New     BIOS Model Name: ZEPHYR-14X\n"
      "                           Current System BIOS Version: 1.02\n"
      "                           New     BIOS  Image Version: 1.07\n\n";
  EXPECT_TRUE(Has(screen, expected)) << screen;
  EXPECT_TRUE(Has(screen, "1.00.48.00")) << screen;
  EXPECT_FALSE(Has(screen, "Loading EC Image")) << screen;
  EXPECT_FALSE(Has(screen, "Loading Native ME Image")) << screen;
  // The search starts at the identity block, so the completed progress line must come after the
  // identities, not just anywhere on the screen.
  EXPECT_TRUE(Has(screen.substr(screen.find(expected)), "\n                           Update Progress: Completed\n"))
      << screen;
  EXPECT_FALSE(Has(screen, kFailed));
  EXPECT_TRUE(Has(DebugLog(), " Disable all check in Secure flash mode\r\n"));
  EXPECT_TRUE(EndedWith(""));
  // EndProgram sends what the engine left pending: the whole image written.
  ASSERT_FALSE(Completions().empty());
  EXPECT_EQ(Completions().back().Status, COMPLETION_STATUS_ENTIRE);
}

TEST_F(EmbeddedLegacyFlow, PlatformCheckTwoShowsTheRunningModelNameAsTheNewOne) {
  Payloads.Ini = std::string(kLoggedIni) + "[Platform_Check]\r\nFlag=2\r\n";
  StartPlatform(FlowProfile());

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  EXPECT_TRUE(Has(Screen(), "New     BIOS Model Name: ZEPHYR-14\n")) << Screen();
  EXPECT_TRUE(Has(Screen(), "New     BIOS  Image Version: 1.07\n")) << Screen();
}

// A model name near the longest the image may give still shows whole, and
// so do the lines after it.
TEST_F(EmbeddedLegacyFlow, LongModelNameShowsWhole) {
  // Only the model name is made long; Versions keeps the new version so the version line after it
  // is checked unchanged.
  const std::string longName(240, 'M');
  fixture::Bvdt table = NewBvdt();
  table.Models = longName;
  table.Versions = kNewVersion;
  SetNewImage(table);
  StartPlatform(FlowProfile());

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  // The raw transcript keeps the \r\n the engine writes, so the long name must be followed
  // directly by the next line, showing it was not cut short.
  EXPECT_TRUE(Has(Env.Screen().RawTranscript(),
                  "                           New     BIOS Model Name: " + longName + "\r\n"
                  "                           Current System BIOS Version: 1.02\r\n"))
      << Env.Screen().RawTranscript();
}

// A flow that stops: its screen text, its trace reason, the launcher's
// failure; nothing written unless the BIOS update itself began.
struct StopCase {
  const char* Name;
  std::string Ini;
  void (*Edit)(SIM_BIOS_PROFILE*);
  UINT8 FailingSubFunction;  // 0: none
  bool WithBvdt;
  int KeysNeeded;
  const char* Screen;
  const char* Reason;  // empty: the log is not open yet
  // False only where the block write itself fails; part of the ROM may then already hold new data,
  // so the ROM is not compared.
  bool RomKept;
};

// With no AC present, settings that ask for the adapter check stop the flow.
void OnBattery(SIM_BIOS_PROFILE* Profile) { Profile->Power.AcPresent = 0; }

// Appends Extra to the logged settings, so every case built with it keeps the debug log on at
// level 4 and its trace reason can be checked.
std::string Logged(const std::string& Extra) { return std::string(kLoggedIni) + Extra; }

class EmbeddedFlowStops : public EmbeddedFlowTest, public testing::WithParamInterface<StopCase> {};

TEST_P(EmbeddedFlowStops, WithItsMessageAndReason) {
  const StopCase& c = GetParam();
  Payloads.Ini = c.Ini;
  // Overwriting the first byte at kBvdtOffset spoils the BVDT the engine looks for; Payloads.Bios
  // is assigned again because SetUp filled it from the unspoiled image.
  if (!c.WithBvdt) {
    NewImage[kBvdtOffset] = '#';
    Payloads.Bios = NewImage;
  }
  SIM_BIOS_PROFILE profile = FlowProfile();
  if (c.Edit != nullptr) {
    c.Edit(&profile);
  }
  StartPlatform(profile);
  // Makes that one sub-function answer with the code 0x82, so the flow fails at that TELUX call.
  if (c.FailingSubFunction != 0) {
    Fail(c.FailingSubFunction, 0x82);
  }
  // KeysNeeded counts the key prompts the case reaches before it ends.
  for (int i = 0; i < c.KeysNeeded; i++) {
    Env.Keys().QueueText(u"k");
  }

  EXPECT_EQ(RunLauncher(), EFI_UNSUPPORTED);

  const std::string screen = Screen();
  EXPECT_TRUE(Has(screen, c.Screen)) << screen;
  EXPECT_TRUE(Has(screen, kFailed)) << screen;
  // An empty reason skips the trace check, for stops that come before the log is open.
  if (*c.Reason != '\0') {
    EXPECT_TRUE(EndedWith(c.Reason)) << DebugLog();
  }
  if (c.RomKept) {
    EXPECT_TRUE(RomIs(OldRom));
  }
  EXPECT_FALSE(Has(screen, "Update Progress: Completed"));
  // The pending completion still goes to the BIOS: nothing written in full.
  for (const SIM_BIOS_COMPLETION& request : Completions()) {
    EXPECT_NE(request.Status, COMPLETION_STATUS_ENTIRE);
  }
}

// The ROM map cases each need one key; only BlockWriteRefused leaves RomKept false, and its reason
// shows the write had begun.
const StopCase kStops[] = {
    {"HandshakeRefused", kLoggedIni, nullptr, 0x10, true, 0, "TELUX 10h failed.\n", "", true},
    {"RomMapsRefused", kLoggedIni, nullptr, 0x12, true, 0, "TELUX 12h failed.\n", "Calling necessary TELUX failed",
     true},
    {"NoAcAdapter", Logged("[AC_Adapter]\r\nFlag=1\r\n"), OnBattery, 0, true, 0, "Warning: No AC Connected",
     "Power check failed", true},
    {"RomMapWantedForUseBvdtRomMap", Logged("[ForceFlash]\r\nUseBvdtRomMap=1\r\n"), nullptr, 0, true, 1,
     "Error: Get BVDT ROM map failed\n", "Get BVDT ROM map filed", true},
    {"RomMapWantedForPrivateMovement", Logged("[Others]\r\nEnablePrivateRegionMovement=1\r\n"), nullptr, 0, true, 1,
     "Error: Get BVDT ROM map failed\n", "Get BVDT ROM map filed", true},
    {"RomMapWantedForProtectionMovement", Logged("[Others]\r\nEnableProtectionRegionMovement=1\r\n"), nullptr, 0,
     true, 1, "Error: Get BVDT ROM map failed\n", "Get BVDT ROM map filed", true},
    {"ImageWithoutBvdt", kLoggedIni, nullptr, 0, false, 0, "Loading New BIOS Image: Done\n",
     "Get BVDT info from input image failed", true},
    {"BlockWriteRefused", kLoggedIni, nullptr, 0x15, true, 0, "Loading New BIOS Image: Done\n", "Update BIOS failed",
     false},
};

INSTANTIATE_TEST_SUITE_P(Flow, EmbeddedFlowStops, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.Name; });

TEST_F(EmbeddedLegacyFlow, EmptyCarriedSettingsEndTheFlowBeforeAnyTeluxQuestionOfTheFlow) {
  StartPlatform(FlowProfile());
  // The engine is packed by hand rather than through Payloads, so the settings container is
  // present next to the new image yet holds zero bytes.
  fixture::Bytes engine = testsupport::ReadProductImage("updengine.efi");
  const fixture::Bytes noIni;
  std::string error;
  ASSERT_TRUE(parcelor::AppendContainers(engine, {{parcelor::kBiosImageTag, &NewImage}, {parcelor::kIniImageTag, &noIni}},
                                         &error))
      << error;

  EXPECT_EQ(Env.StartFromShell({testsupport::PackLauncher(engine), nullptr, u"\\updlaunch.efi", {}}), EFI_UNSUPPORTED);

  EXPECT_TRUE(Has(Screen(), "Error:\nSettings buffer is empty!\nError:\nLoad settings failed!\n")) << Screen();
  // Zero calls of 0x12 show the flow ended before asking for the ROM maps.
  EXPECT_EQ(Calls(0x12), 0u);
  EXPECT_TRUE(RomIs(OldRom));
}

// A flow that goes on to the end: a setting or platform that might have
// stopped it, and what shows that the step ran.
struct GoesOnCase {
  const char* Name;
  std::string Ini;
  void (*Edit)(SIM_BIOS_PROFILE*);
  const char* LogText;  // in the debug log
};

// Battery power on the vendor the DellSkipsThePowerCheck case names: the adapter check is asked
// for, yet the flow completes.
void DellOnBattery(SIM_BIOS_PROFILE* Profile) {
  Profile->Power.AcPresent = 0;
  Profile->Platform.VendorId = 0x1028;
}
// CommonFlashPermit 0 denies common flash, which the flow is expected to go past.
void DeniesCommonFlash(SIM_BIOS_PROFILE* Profile) { Profile->Permissions.CommonFlashPermit = 0; }
void LacksCustomization1(SIM_BIOS_PROFILE* Profile) { Profile->Permissions.Lacks |= SIM_BIOS_LACKS_CUSTOMIZATION_1; }

class EmbeddedFlowGoesOn : public EmbeddedFlowTest, public testing::WithParamInterface<GoesOnCase> {};

TEST_P(EmbeddedFlowGoesOn, ToTheCompletedUpdate) {
  const GoesOnCase& c = GetParam();
  Payloads.Ini = c.Ini;
  SIM_BIOS_PROFILE profile = FlowProfile();
  if (c.Edit != nullptr) {
    c.Edit(&profile);
  }
  StartPlatform(profile);

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  EXPECT_TRUE(RomIs(NewImage));
  EXPECT_TRUE(Has(Screen(), "Update Progress: Completed\n")) << Screen();
  // Each case's log text shows that the step which could have stopped the flow did run.
  EXPECT_TRUE(Has(DebugLog(), c.LogText)) << DebugLog();
  EXPECT_TRUE(EndedWith(""));
}

// The Dell case has no step of its own to show, so it looks for the bare end of the trace, the
// flow ending with no reason.
const GoesOnCase kGoesOn[] = {
    {"DellSkipsThePowerCheck", Logged("[AC_Adapter]\r\nFlag=1\r\n"), DellOnBattery, "<=== UefvEdizaMain\r\n"},
    {"CommonFlashDenialNotEnforced", Logged("[CommonFlash]\r\nSwitchString=A\r\n"), DeniesCommonFlash,
     "===> CommonFlashCheck"},
    {"CustomizationOneLacking", kLoggedIni, LacksCustomization1, "===> OemOdmCustomization1"},
    {"OemMeToolLeavesTheMeRegion", Logged("[UpdateOEMME]\r\nMEFileName=me.bin\r\n"), nullptr,
     "[UpdateOEMME] | skip| skip region ME\r\n"},
    {"WakeupAlarm", Logged("[AutoWakeup]\r\nFlag=1\r\ninterval=60\r\n"), nullptr, "[AutoWakeup] enable"},
};

INSTANTIATE_TEST_SUITE_P(Flow, EmbeddedFlowGoesOn, testing::ValuesIn(kGoesOn),
                         [](const testing::TestParamInfo<GoesOnCase>& info) { return info.param.Name; });

TEST_F(EmbeddedLegacyFlow, ImageRomMapIsUsedWhenAskedFor) {
  Payloads.Ini = Logged("[ForceFlash]\r\nUseBvdtRomMap=1\r\n");
  fixture::Bvdt table = NewBvdt();
  // The image's own map keeps its first 64 KiB.
  table.RomMap = std::vector<fixture::BvdtRomMapEntry>{{0x01, kBase, 0x10000, 0}};
  SetNewImage(table);
  StartPlatform(FlowProfile());

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  std::vector<UINT8> expected = NewImage;
  // Expected ROM: the new image, except its first 0x10000 bytes, which stay as OldRom because the
  // map keeps them.
  std::copy(OldRom.begin(), OldRom.begin() + 0x10000, expected.begin());
  EXPECT_TRUE(RomIs(expected));
  EXPECT_TRUE(EndedWith(""));
}

TEST_F(EmbeddedLegacyFlow, AcerPlatformIsToldAtOnceThatTheWholeImageWasWritten) {
  SIM_BIOS_PROFILE profile = FlowProfile();
  // Only the vendor ID differs from the plain flow.
  profile.Platform.VendorId = 0x1025;
  StartPlatform(profile);

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  const std::vector<SIM_BIOS_COMPLETION> requests = Completions();
  // Exactly two requests reach the BIOS; the first must already report the whole image, with
  // sub-code 0 and no action.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].SubCode, 0);
  EXPECT_EQ(requests[0].Action, COMPLETION_ACTION_NOTHING);
  EXPECT_EQ(requests[0].Status, COMPLETION_STATUS_ENTIRE);
}

TEST_F(EmbeddedLegacyFlow, SettingsLeftInTheOverrideVariableWinOverTheCarriedOnes) {
  // The carried settings turn the log off while the left ones turn it on and ask for
  // Platform_Check 2, so EndedWith and the current model shown as the new one both pass only if
  // the variable's settings win.
  Payloads.Ini = "[Log_file]\r\nFlag=0\r\n";
  const std::string left = "[Log_file]\r\nFlag=1\r\nLevel=4\r\n[Platform_Check]\r\nFlag=2\r\n";
  Env.Variables().Preset(u"FlashINISettings", gFlashIniSettingsGuid, FLASH_INI_SETTINGS_ATTRIBUTES,
                         std::vector<UINT8>(left.begin(), left.end()));
  StartPlatform(FlowProfile());

  EXPECT_EQ(RunLauncher(), EFI_SUCCESS);

  EXPECT_TRUE(Has(Screen(), "New     BIOS Model Name: ZEPHYR-14\n")) << Screen();
  EXPECT_TRUE(EndedWith(""));
}

}  // namespace
