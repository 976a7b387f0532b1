// The command-line update run whole: the update from an image file and
// what the user, the debug log, the ROM and the BIOS see; every trace
// reason of the flow; the engine chosen by platform and image kind.
#include <gtest/gtest.h>

#include "driver/config/OverrideVariable.h"
#include "driver/flows/Completion.h"
#include "tests/driver/flows/ShellFlowFixture.h"
#include "tools/fixture/Pfat.h"

namespace {
using namespace flowtest;

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

constexpr char kCompleted[] = "\n                           Update Progress: Completed\n";

class ShellUpdate : public ShellFlowTest {
 protected:
  void SetUp() override {
    ShellFlowTest::SetUp();
    PutImage("NEW.BIN", NewImage);
  }
};

TEST_F(ShellUpdate, WritesTheImageFileAndEndsWithTheCompletion) {
  StartPlatform(FlowProfile());

  EXPECT_TRUE(RunShell({u"NEW.BIN", u"-n"}));

  EXPECT_TRUE(RomIs(NewImage));
  const std::string screen = Screen();
  EXPECT_TRUE(Has(screen, "Current BIOS Model Name: ZEPHYR-14\n")) << screen;
  EXPECT_TRUE(Has(screen, "New     BIOS Version: 1.07\n")) << screen;
  EXPECT_TRUE(Has(screen, kCompleted)) << screen;
  EXPECT_TRUE(ShellEndedWith(""));
  ASSERT_FALSE(Completions().empty());
  EXPECT_EQ(Completions().back().Status, COMPLETION_STATUS_ENTIRE);
  EXPECT_EQ(Completions().back().Action, COMPLETION_ACTION_NOTHING);
  EXPECT_TRUE(EndProgramResult);
}

TEST_F(ShellUpdate, ConfirmationAnsweredNoEndsBeforeAnyWriteAndYesFlashes) {
  StartPlatform(FlowProfile());
  Env.Keys().QueueText(u"n");

  EXPECT_FALSE(RunShell({u"NEW.BIN", u"-u"}));

  EXPECT_TRUE(Has(Screen(), "\n                Dangerous! Do you want to flash BIOS? (Y/N)\n")) << Screen();
  EXPECT_TRUE(Has(Screen(), "\n                Exit by user.\n")) << Screen();
  EXPECT_TRUE(ShellEndedWith("BIOS update failed"));
  EXPECT_TRUE(RomIs(OldRom));
  EXPECT_EQ(Calls(0x15), 0u);

  Env.Keys().QueueText(u"Y");
  EXPECT_TRUE(RunShell({u"NEW.BIN", u"-u"}));
  EXPECT_TRUE(RomIs(NewImage));
}

// The OEM's ME tool runs through the host's shell before the blocks are
// written; without the tool beside the image nothing is written.
TEST_F(ShellUpdate, OemMeToolRunsThroughTheShellBeforeTheBlocks) {
  PutIni(std::string(kLoggedIni) + "[UpdateOEMME]\r\nMEFileName=ME.BIN\r\n");
  PutFile("usb", "FwUpdLcl.efi", "tool");
  StartPlatform(FlowProfile());

  EXPECT_TRUE(RunShell({u"NEW.BIN"}));

  ASSERT_EQ(Executed.size(), 1u);
  EXPECT_EQ(Executed[0], u"FwUpdVossel.nsh");
  EXPECT_TRUE(RomIs(NewImage));
}

// The OEM's tool owns the ME region: an update that selects it leaves it
// to the tool and writes the BIOS region alone.
TEST_F(ShellUpdate, OemMeToolTakesTheMeRegionOutOfTheSelection) {
  constexpr UINT32 kMeOffset = 0x10000;
  constexpr UINT32 kBiosOffset = 0x20000;
  PutIni(std::string(kLoggedIni) + "[Region]\r\nBIOS=1\r\nME=1\r\n[UpdateOEMME]\r\nMEFileName=ME.BIN\r\n");
  PutFile("usb", "FwUpdLcl.efi", "tool");
  SIM_BIOS_PROFILE profile = FlowProfile();
  AddRegion(&profile, 0x00, 0, kMeOffset);
  AddRegion(&profile, 0x02, kMeOffset, kBiosOffset - kMeOffset);
  AddRegion(&profile, 0x01, kBiosOffset, kRomSize - kBiosOffset);
  StartPlatform(profile);
  const std::vector<UINT8> bios(NewImage.begin() + kBiosOffset, NewImage.end());
  PutImage("BIOS.BIN", bios);

  EXPECT_TRUE(RunShell({u"BIOS.BIN"}));

  ASSERT_EQ(Executed.size(), 1u);
  EXPECT_TRUE(Has(DebugLog(), "[UpdateOEMME] | skip| skip region ME\r\n")) << DebugLog();
  std::vector<UINT8> expected = OldRom;
  std::copy(bios.begin(), bios.end(), expected.begin() + kBiosOffset);
  EXPECT_TRUE(RomIs(expected));
}

TEST_F(ShellUpdate, MissingOemMeToolEndsBeforeAnyWrite) {
  PutIni(std::string(kLoggedIni) + "[UpdateOEMME]\r\nMEFileName=ME.BIN\r\n");
  StartPlatform(FlowProfile());

  EXPECT_FALSE(RunShell({u"NEW.BIN"}));

  EXPECT_TRUE(Executed.empty());
  EXPECT_TRUE(Has(DebugLog(), "<=== FuncUpdate_via15h (Update OEM ME failed)\r\n")) << DebugLog();
  EXPECT_TRUE(ShellEndedWith("BIOS update failed"));
  EXPECT_TRUE(RomIs(OldRom));
}

// -e writes the named range of the file and nothing else.
TEST_F(ShellUpdate, FixedRangeCommandWritesOnlyItsRange) {
  StartPlatform(FlowProfile());
  std::vector<UINT8> file(0x10000, 0x5C);
  PutImage("PART.BIN", file);

  EXPECT_TRUE(RunShell({u"PART.BIN", u"-e:0,1000,FFFF0000"}));

  std::vector<UINT8> expected = OldRom;
  std::fill(expected.begin() + (0xFFFF0000u - kBase), expected.begin() + (0xFFFF0000u - kBase) + 0x1000, 0x5C);
  EXPECT_TRUE(RomIs(expected));
}

// An image as large as the descriptor's BIOS region updates that region
// alone, as -bios would.
TEST_F(ShellUpdate, ImageOfTheBiosRegionSizeSelectsTheBiosRegion) {
  constexpr UINT32 kBiosOffset = 0x20000;
  SIM_BIOS_PROFILE profile = FlowProfile();
  AddRegion(&profile, 0x00, 0, kBiosOffset);
  AddRegion(&profile, 0x01, kBiosOffset, kRomSize - kBiosOffset);
  StartPlatform(profile);
  const std::vector<UINT8> bios(NewImage.begin() + kBiosOffset, NewImage.end());
  PutImage("BIOS.BIN", bios);

  EXPECT_TRUE(RunShell({u"BIOS.BIN"}));

  EXPECT_TRUE(Has(DebugLog(), " 1   BIOS\r\n")) << DebugLog();
  // The configuration text says so too, for a capsule that takes it along:
  // platform.ini has no [Region], so the section is added with the key.
  EXPECT_TRUE(Has(DebugLog(), "<=== IsBiosOnlyImg\r\n===> SetIniString\r\n<=== SetIniString (Section not found)\r\n"))
      << DebugLog();
  std::vector<UINT8> expected = OldRom;
  std::copy(bios.begin(), bios.end(), expected.begin() + kBiosOffset);
  EXPECT_TRUE(RomIs(expected));
}

// -ec takes the whole file for the EC and leaves the BIOS alone.
TEST_F(ShellUpdate, EcOnlyUpdateWritesNoBiosBlock) {
  StartPlatform(FlowProfile());
  PutImage("EC.BIN", std::vector<UINT8>(0x8000, 0xEC));

  EXPECT_TRUE(RunShell({u"EC.BIN", u"-ec"}));

  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_GE(Calls(0x20), 1u);
  EXPECT_TRUE(RomIs(OldRom));
}

// ---- Why the flow stops ----

struct ReasonCase {
  const char* Name;
  std::vector<std::u16string> Arguments;
  std::string Ini;
  void (*Edit)(SIM_BIOS_PROFILE*);
  UINT8 FailingSubFunction;
  const char* Screen;
  const char* Reason;
};

void OnBattery(SIM_BIOS_PROFILE* Profile) { Profile->Power.AcPresent = 0; }
void DeniesCommonFlash(SIM_BIOS_PROFILE* Profile) { Profile->Permissions.CommonFlashPermit = 0; }
void FiltersAllButBios(SIM_BIOS_PROFILE* Profile) {
  Profile->Handshake.CommandFilterPresent = 1;
  Profile->Handshake.CommandFilterOffset = 0x100;
  Profile->Handshake.CommandFilterLength = 28;
  const UINT8 bits[8] = {0, 0, 0x01, 0, 0, 0, 0, 0};
  std::copy(bits, bits + 8, Profile->Handshake.CommandFilter);
}

std::string Logged(const std::string& Extra) { return std::string(kLoggedIni) + Extra; }

class ShellFlowStops : public ShellFlowTest, public testing::WithParamInterface<ReasonCase> {};

TEST_P(ShellFlowStops, WithItsMessageAndReason) {
  const ReasonCase& c = GetParam();
  PutImage("NEW.BIN", NewImage);
  PutIni(c.Ini);
  SIM_BIOS_PROFILE profile = FlowProfile();
  if (c.Edit != nullptr) {
    c.Edit(&profile);
  }
  StartPlatform(profile);
  if (c.FailingSubFunction != 0) {
    Fail(c.FailingSubFunction, 0x82);
  }

  EXPECT_FALSE(RunShell(c.Arguments));

  EXPECT_TRUE(Has(Screen(), c.Screen)) << Screen();
  // A filter in force refuses -dbg too: that reason never reaches a log.
  if (*c.Reason != '\0') {
    EXPECT_TRUE(ShellEndedWith(c.Reason)) << DebugLog();
  }
  EXPECT_TRUE(RomIs(OldRom));
  EXPECT_FALSE(Has(Screen(), "Update Progress: Completed"));
}

const ReasonCase kReasons[] = {
    {"UnknownOption", {u"NEW.BIN", u"-dbg", u"-zz"}, kLoggedIni, nullptr, 0, "Error command: -zz (Invalid command)\n",
     "Argument check failed"},
    {"HandshakeRefused", {u"NEW.BIN", u"-dbg"}, kLoggedIni, nullptr, 0x10, "TELUX 10h failed.\n", "Initialize failed"},
    {"RomMapsRefused", {u"NEW.BIN", u"-dbg"}, kLoggedIni, nullptr, 0x12, "TELUX 12h failed.\n",
     "calling necessary TELUX failed"},
    {"FilteredOption", {u"NEW.BIN", u"-me"}, kLoggedIni, FiltersAllButBios, 0,
     "Error command: -me (Not supports on current platform)\n", ""},
    {"EobWithEcb", {u"NEW.BIN", u"-dbg", u"-ecb", u"-eob"}, kLoggedIni, nullptr, 0,
     "Warning!\nThe command /ecbp and /eob mutually exclusive\n", "Command failed"},
    {"AlpNotAllowed", {u"NEW.BIN", u"-dbg", u"-alp"}, kLoggedIni, nullptr, 0, "Error command: -alp (Invalid command)\n",
     "Not support alp command"},
    {"SettingsExcludeEachOther", {u"NEW.BIN", u"-dbg"},
     Logged("[ForceFlash]\r\nALL=1\r\n[Others]\r\nEnableProtectionRegionMovement=1\r\n"), nullptr, 0,
     "Platform.ini can't set [ForceFlash] ALL=1", "failed"},
    {"CommonFlashDenies", {u"NEW.BIN"}, Logged("[CommonFlash]\r\n"), DeniesCommonFlash, 0, "Not allow flash.\n",
     "CommonFlash not allow to flash"},
    {"NoAcAdapter", {u"NEW.BIN"}, Logged("[AC_Adapter]\r\nFlag=1\r\n"), OnBattery, 0, "Warning: No AC Connected",
     "Power check failed"},
    {"ImageFileMissing", {u"OLD.BIN"}, kLoggedIni, nullptr, 0, "\n    Error:\n    the FD file not found. (OLD.BIN)",
     "BIOS update failed"},
};

INSTANTIATE_TEST_SUITE_P(Flow, ShellFlowStops, testing::ValuesIn(kReasons),
                         [](const testing::TestParamInfo<ReasonCase>& info) { return info.param.Name; });

// -eob with -ecb stops before platform.ini is read for the command line.
TEST_F(ShellFlowTest, EobWithEcbStopsBeforeTheConfigurationIsLoaded) {
  PutImage("NEW.BIN", NewImage);
  StartPlatform(FlowProfile());

  EXPECT_FALSE(RunShell({u"NEW.BIN", u"-dbg", u"-ecb", u"-eob"}));

  EXPECT_FALSE(Has(DebugLog(), "===> FuncChk_configure")) << DebugLog();
}

// ---- Engine choice ----

void SupportsPfat(SIM_BIOS_PROFILE* Profile) { Profile->Companions.Pfat.Supported = 1; }

struct EngineCase {
  const char* Name;
  std::string Ini;
  const char* Screen;
};

class ShellEngineOnPfat : public ShellFlowTest, public testing::WithParamInterface<EngineCase> {};

// A PFAT platform takes only PFAT images, and moves no region.
TEST_P(ShellEngineOnPfat, RefusesWithItsMessage) {
  const EngineCase& c = GetParam();
  PutImage("NEW.BIN", NewImage);
  PutIni(c.Ini);
  SIM_BIOS_PROFILE profile = FlowProfile();
  SupportsPfat(&profile);
  StartPlatform(profile);

  EXPECT_FALSE(RunShell({u"NEW.BIN"}));

  // The console turns each line break into CR LF.
  EXPECT_TRUE(Has(Env.Screen().RawTranscript(), c.Screen)) << Env.Screen().RawTranscript();
  EXPECT_TRUE(ShellEndedWith("BIOS update failed"));
  EXPECT_TRUE(RomIs(OldRom));
}

const EngineCase kPfatRows[] = {
    {"PrivateMovement", Logged("[Others]\r\nEnablePrivateRegionMovement=1\r\n"),
     "Pfat platform updata can't set Platform.ini [Others] EnablePrivateRegionMovement = 1\r\n"},
    {"ProtectionMovement", Logged("[Others]\r\nEnableProtectionRegionMovement=1\r\n"),
     "Pfat platform updata can't set Platform.ini [Others] EnableProtectionRegionMovement = 1\r\n"},
    {"PlainImage", kLoggedIni,
     "It only supports to flash PFAT BIOS on current platform.\r\nThe image to be updated is not a PFAT BIOS.\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Flow, ShellEngineOnPfat, testing::ValuesIn(kPfatRows),
                         [](const testing::TestParamInfo<EngineCase>& info) { return info.param.Name; });

// A PFAT image of the whole ROM: its blocks go to the BIOS through 42h on
// a PFAT platform, through the legacy engine elsewhere; a wrong checksum is
// refused before anything is written.
struct PfatCase {
  const char* Name;
  bool PfatPlatform;
  fixture::PfatChecksum Checksum;
  bool Written;
  UINT8 WriteSubFunction;
};

class ShellEnginePfatImage : public ShellFlowTest, public testing::WithParamInterface<PfatCase> {};

TEST_P(ShellEnginePfatImage, GoesToTheEngineOfThePlatform) {
  const PfatCase& c = GetParam();
  PutImage("PFAT.BIN", fixture::PfatImageFile(NewImage, {kBlock, kBase}, c.Checksum));
  SIM_BIOS_PROFILE profile = FlowProfile();
  if (c.PfatPlatform) {
    SupportsPfat(&profile);
  }
  StartPlatform(profile);

  EXPECT_EQ(RunShell({u"PFAT.BIN"}), c.Written);

  EXPECT_TRUE(RomIs(c.Written ? NewImage : OldRom));
  if (c.Written) {
    EXPECT_GE(Calls(c.WriteSubFunction), 1u);
  } else {
    EXPECT_TRUE(Has(Screen(), "Error: PFAT image NOT valid.\n")) << Screen();
  }
  EXPECT_EQ(Calls(c.WriteSubFunction == 0x42 ? 0x15 : 0x42), 0u);
}

const PfatCase kPfatImages[] = {
    {"OnPfatPlatform", true, fixture::PfatChecksum::Right, true, 0x42},
    {"OnLegacyPlatform", false, fixture::PfatChecksum::Right, true, 0x15},
    {"WrongChecksum", true, fixture::PfatChecksum::Wrong, false, 0x42},
};

INSTANTIATE_TEST_SUITE_P(Flow, ShellEnginePfatImage, testing::ValuesIn(kPfatImages),
                         [](const testing::TestParamInfo<PfatCase>& info) { return info.param.Name; });

// A capsule (a packed driver carrying the BIOS image) on a legacy platform:
// the BIOS image it carries goes through the legacy engine, and no
// configuration is left for a later boot.
TEST_F(ShellFlowTest, CapsuleOnLegacyPlatformFlashesItsBiosImageWithoutTheOverrideVariable) {
  StartPlatform(FlowProfile());
  PutImage("CAPSULE.EFI", testsupport::PackEngineWithBios(NewImage));

  EXPECT_TRUE(RunShell({u"CAPSULE.EFI"}));

  EXPECT_TRUE(RomIs(NewImage));
  EXPECT_TRUE(Has(DebugLog(), " Platform [Legacy]\r\n")) << DebugLog();
  EXPECT_TRUE(Has(DebugLog(), "<=== FuncUpdate_via48h (via 15h)\r\n")) << DebugLog();
  EXPECT_EQ(Env.Variables().Find(FLASH_INI_SETTINGS_NAME, gFlashIniSettingsGuid), nullptr);
}
}  // namespace
