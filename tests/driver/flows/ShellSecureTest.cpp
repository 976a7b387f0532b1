// The command-line update on a secure platform: the signed capsule handed
// to the BIOS through 48h (by address, or as a file on the ESP) with the
// configuration stored for the next boot, no block written by the tool,
// and the refusal of a capsule the BIOS does not trust.
#include <gtest/gtest.h>

#include <cctype>

#include "driver/config/OverrideVariable.h"
#include "driver/flows/Completion.h"
#include "sim/bios/handlers/SecureCapsule.h"
#include "tests/driver/flows/ShellFlowFixture.h"
#include "tests/support/TrustedCapsule.h"

namespace {
using namespace flowtest;

constexpr char kCompleted[] = "\n                           Update Progress: Completed\n";
constexpr char kRefused[] = "The BIOS image to be updated is invalid or\nonboard BIOS does not support Secure Flash.\n";

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

class ShellSecure : public ShellFlowTest {
 protected:
  void TearDown() override {
    testsupport::TrustNoCapsule();
    ShellFlowTest::TearDown();
  }
  // A secure platform whose BIOS asks Action (an index) after a capsule.
  void StartSecure(UINT8 EspCapable = 0, UINT8 Action = 3, SIM_BIOS_PROFILE profile = FlowProfile()) {
    profile.SecureFlash.CapsuleQueryStatus = 0;
    profile.SecureFlash.EspCapable = EspCapable;
    profile.SecureFlash.CapsuleAction = Action;
    StartPlatform(profile);
    Bios->Environment.VerifyCapsule = testsupport::VerifyTrustedCapsule;
  }
  // The capsule: updengine carrying the new image and IniText.
  std::vector<UINT8> PutCapsule(const std::string& IniText) {
    testsupport::EnginePayloadSet payloads;
    payloads.Bios = NewImage;
    payloads.Ini = IniText;
    return PutCapsule(payloads);
  }
  // updengine carrying Payloads, as CAPSULE.EFI.
  std::vector<UINT8> PutCapsule(const testsupport::EnginePayloadSet& Payloads) {
    fixture::Bytes capsule = testsupport::PackEngine(Payloads);
    std::vector<UINT8> bytes(capsule.begin(), capsule.end());
    PutImage("CAPSULE.EFI", bytes);
    return bytes;
  }
  std::vector<UINT8> Accepted() const { return testsupport::AcceptedCapsule(Bios.get()); }
};

TEST_F(ShellSecure, TheCapsuleIsHandedOverAfterTheConfigurationIsStored) {
  StartSecure();
  const std::vector<UINT8> capsule = PutCapsule(kLoggedIni);
  testsupport::TrustCapsule(capsule);

  EXPECT_TRUE(RunShell({u"CAPSULE.EFI"}));

  EXPECT_EQ(Accepted(), capsule);
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_TRUE(RomIs(OldRom));
  const std::string log = DebugLog();
  const size_t stored = log.find(" Variable FlashINISettings()\r\n");
  const size_t handed = log.find("===> SMI_SecureCapsuleFlash");
  ASSERT_NE(stored, std::string::npos) << log;
  ASSERT_NE(handed, std::string::npos) << log;
  EXPECT_LT(stored, handed);
  EXPECT_TRUE(Has(log, "<=== FuncUpdate_via48h (via 48h or via ESP)\r\n")) << log;
  EXPECT_TRUE(Has(log, " Platform [Secure]\r\n"));
  const auto* variable = Env.Variables().Find(FLASH_INI_SETTINGS_NAME, gFlashIniSettingsGuid);
  ASSERT_NE(variable, nullptr);
  EXPECT_TRUE(Has(Screen(), kCompleted)) << Screen();
  EXPECT_FALSE(Has(Screen(), kRefused));
  EXPECT_TRUE(ShellEndedWith(""));
  // Index 3: the BIOS wants nothing done afterwards.
  ASSERT_FALSE(Completions().empty());
  EXPECT_EQ(Completions().back().Action, COMPLETION_ACTION_NOTHING);
}

// The capsule carries an EC image: the BIOS applies it with the capsule,
// so the tool's own EC update does not run.
TEST_F(ShellSecure, AFlashedCapsuleSkipsTheSeparateEcUpdate) {
  StartSecure();
  testsupport::EnginePayloadSet payloads;
  payloads.Bios = NewImage;
  payloads.Ini = kLoggedIni;
  payloads.Ec = fixture::Bytes(0x1000, 0xEC);
  testsupport::TrustCapsule(PutCapsule(payloads));

  EXPECT_TRUE(RunShell({u"CAPSULE.EFI"})) << DebugLog();

  EXPECT_FALSE(Accepted().empty());
  EXPECT_EQ(Calls(0x20), 0u);
  EXPECT_EQ(Calls(0x15), 0u);
}

TEST_F(ShellSecure, ACapsuleTheBiosDoesNotTrustIsRefused) {
  StartSecure();
  std::vector<UINT8> capsule = PutCapsule(kLoggedIni);
  capsule.back() ^= 0x01;
  testsupport::TrustCapsule(capsule);

  EXPECT_FALSE(RunShell({u"CAPSULE.EFI"}));

  EXPECT_TRUE(Has(Screen(), kRefused)) << Screen();
  EXPECT_FALSE(Has(Screen(), kCompleted));
  EXPECT_TRUE(ShellEndedWith("BIOS update failed"));
  EXPECT_TRUE(RomIs(OldRom));
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_TRUE(Accepted().empty());
}

// Via the ESP: the capsule file lands on the SATA disk (preferred over the
// USB stick the tool runs from) and the BIOS is told to read it there.
TEST_F(ShellSecure, ViaEspTheCapsuleLandsOnTheEspAndTheBiosIsToldSo) {
  AddVolume("sata", VolumeKind::Sata);
  PutFile("sata", "EFI/Boot/bootia32.efi", "boot");
  StartSecure(1, 3);
  PutIni(std::string(kLoggedIni) + "[SecureUpdate]\r\nviaESP=1\r\n");
  const std::vector<UINT8> capsule = PutCapsule(kLoggedIni);

  EXPECT_TRUE(RunShell({u"CAPSULE.EFI"})) << DebugLog();

  const std::string onEsp = FileBytes("sata", "EFI/Orvanta/pelmoxa.bin");
  EXPECT_EQ(std::vector<UINT8>(onEsp.begin(), onEsp.end()), capsule);
  EXPECT_TRUE(SimBiosCapsuleOnEsp(Bios.get()));
  EXPECT_EQ(Calls(0x15), 0u);
  std::vector<SIM_BIOS_LOG_ENTRY> handOvers = Entries(0x48);
  ASSERT_EQ(handOvers.size(), 2u);
  EXPECT_EQ(handOvers[1].In.Ecx, capsule.size());
  EXPECT_TRUE(Has(DebugLog(), "Device Path |SATA| (0x1)\r\n")) << DebugLog();
  EXPECT_TRUE(Has(Screen(), kCompleted)) << Screen();
}

// A capsule of the BIOS region's size updates that region alone after the
// reboot: the configuration it takes along in FlashINISettings says so.
TEST_F(ShellSecure, ACapsuleOfTheBiosRegionSizeTakesTheRegionAlong) {
  constexpr UINT32 kBiosOffset = 0x20000;
  SIM_BIOS_PROFILE profile = FlowProfile();
  AddRegion(&profile, 0x00, 0, kBiosOffset);
  AddRegion(&profile, 0x01, kBiosOffset, kRomSize - kBiosOffset);
  StartSecure(0, 3, profile);
  testsupport::EnginePayloadSet payloads;
  payloads.Bios = fixture::Bytes(NewImage.begin() + kBiosOffset, NewImage.end());
  payloads.Ini = kLoggedIni;
  const std::vector<UINT8> capsule = PutCapsule(payloads);
  testsupport::TrustCapsule(capsule);

  EXPECT_TRUE(RunShell({u"CAPSULE.EFI"})) << DebugLog();

  EXPECT_EQ(Accepted(), capsule);
  const auto* variable = Env.Variables().Find(FLASH_INI_SETTINGS_NAME, gFlashIniSettingsGuid);
  ASSERT_NE(variable, nullptr);
  std::string text(variable->Data.begin(), variable->Data.end());
  for (char& c : text) {
    c = char(tolower((unsigned char)c));
  }
  const size_t section = text.find("[region]");
  ASSERT_NE(section, std::string::npos) << text;
  EXPECT_NE(text.find("bios=1", section), std::string::npos) << text;
}

// A capsule that updates only the native ME: no BIOS image to size, show
// or check, no 1Bh even where the model check is off; the BIOS still gets
// the capsule.
TEST_F(ShellSecure, AnMeOnlyCapsuleSkipsTheBiosImageChecks) {
  StartSecure();
  const std::string ini = std::string(kLoggedIni) + "[Platform_Check]\r\nFlag=0\r\n";
  PutIni(ini);
  testsupport::EnginePayloadSet payloads;
  payloads.Bios = {};
  payloads.Ini = ini;
  payloads.Me = fixture::Bytes(0x3000, 0x3E);
  const std::vector<UINT8> capsule = PutCapsule(payloads);
  testsupport::TrustCapsule(capsule);

  EXPECT_TRUE(RunShell({u"CAPSULE.EFI"})) << DebugLog();

  EXPECT_EQ(Accepted(), capsule);
  const std::string log = DebugLog();
  EXPECT_TRUE(Has(log, "Updata Native Me only = 1\r\n")) << log;
  EXPECT_FALSE(Has(log, " entire Secure\r\n")) << log;
  EXPECT_FALSE(Has(log, " region Secure\r\n")) << log;
  EXPECT_FALSE(Has(log, "===> SetBvdtInfo_FD")) << log;
  EXPECT_EQ(Calls(0x1B), 0u);
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_TRUE(Has(Screen(), "New     BIOS Model Name: N/A\n")) << Screen();
}

}  // namespace
