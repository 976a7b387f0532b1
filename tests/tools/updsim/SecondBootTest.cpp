// The road of a secure update in updsim: updshell hands a signed capsule to
// a secure platform (by address or through the ESP), the platform reboots,
// verifies the capsule and runs it in secure flash mode.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>

#include "UpdsimProcess.h"
#include "tests/support/ProductImages.h"
#include "tests/support/SignCapsule.h"

namespace updsim_test {
namespace {

using nlohmann::json;
using parcelor_test::ScratchDir;

const char kIni[] = "[Log_file]\r\nFlag=0\r\n[FlashComplete]\r\nAction=2\r\n";
const char kViaEspIni[] = "[Log_file]\r\nFlag=0\r\n[FlashComplete]\r\nAction=2\r\n[SecureUpdate]\r\nviaESP=1\r\n";

fixture::Bytes OldRom() { return Legacy16mImage("1.00", 0x10); }
fixture::Bytes NewImage() { return Legacy16mImage("3.00", 0x20); }

// updlaunch carrying the engine carrying the new image: the capsule the
// platform runs after the reboot.
fixture::Bytes UnsignedCapsule() {
  testsupport::EnginePayloadSet payloads;
  payloads.Bios = NewImage();
  payloads.Ini = kIni;
  return testsupport::PackLauncher(testsupport::PackEngine(payloads));
}

class UpdsimSecondBootTest : public testing::Test {
 protected:
  void SetUp() override {
    Dir.Write("rom.bin", OldRom());
    std::filesystem::create_directories(Dir.Path("usb"));
    std::filesystem::create_directories(Dir.Path("esp/EFI"));
    Dir.Write("usb/updshell.efi", testsupport::PackShell(testsupport::PackShellEngine()));
    Dir.Write("usb/platform.ini", fixture::Bytes(kIni, kIni + sizeof(kIni) - 1));
  }

  void UseIni(const char* Text) { Dir.Write("usb/platform.ini", fixture::Bytes(Text, Text + strlen(Text))); }

  Outcome Run(const std::string& Profile, const std::vector<std::string>& Options, const std::string& Capsule) {
    std::vector<std::string> args = {"shell", "--profile", ProfilePath(Profile), "--rom", Dir.Path("rom.bin"),
                                     "--out-rom", Dir.Path("out.bin"), "--report", Dir.Path("report.json"),
                                     "--volume", Dir.Path("usb"), "--volume", Dir.Path("esp") + ",sata"};
    args.insert(args.end(), Options.begin(), Options.end());
    args.insert(args.end(), {Dir.Path("usb/updshell.efi"), "--", Capsule});
    return RunUpdsim(Dir, args);
  }

  std::vector<std::string> Trusting() {
    return {"--capsule-cert", testsupport::CapsuleCertificatePath(testsupport::CapsuleSigner::Test)};
  }

  json Report() {
    const fixture::Bytes data = parcelor_test::ReadFile(Dir.Path("report.json"));
    return json::parse(data.begin(), data.end());
  }

  fixture::Bytes Rom() { return parcelor_test::ReadFile(Dir.Path("out.bin")); }

  // What the legacy engine makes of the new image on a legacy platform
  // with the same settings: the new image outside the ranges it keeps.
  fixture::Bytes LegacyResult() {
    testsupport::EnginePayloadSet payloads;
    payloads.Bios = NewImage();
    payloads.Ini = kIni;
    Dir.Write("legacy.efi", testsupport::PackLauncher(testsupport::PackEngine(payloads)));
    const Outcome outcome = RunUpdsim(Dir, {"launch", "--profile", ProfilePath("legacy-16m"), "--rom",
                                            Dir.Path("rom.bin"), "--out-rom", Dir.Path("legacy.bin"),
                                            Dir.Path("legacy.efi")});
    EXPECT_EQ(outcome.Status, 0) << outcome.Out << outcome.Err;
    return parcelor_test::ReadFile(Dir.Path("legacy.bin"));
  }

  ScratchDir Dir;
};

// Both roads end with the capsule's image written in the second boot, the
// override variable used up and no block written by the first boot.
TEST_F(UpdsimSecondBootTest, SignedCapsuleIsAppliedAtTheNextBoot) {
  struct Road {
    const char* Profile;
    const char* Ini;
    const char* Source;
  };
  const Road roads[] = {{"secure-capsule-16m", kIni, "memory"}, {"secure-esp-16m", kViaEspIni, "esp"}};
  Dir.Write("usb/CAPSULE.EFI", testsupport::SignCapsule(UnsignedCapsule()));
  const fixture::Bytes expected = LegacyResult();
  for (const Road& road : roads) {
    SCOPED_TRACE(road.Profile);
    UseIni(road.Ini);
    const Outcome outcome = Run(road.Profile, Trusting(), "CAPSULE.EFI");

    ASSERT_EQ(outcome.Status, 0) << outcome.Out << outcome.Err;
    EXPECT_TRUE(Rom() == expected) << "the ROM is not the new image outside the kept ranges";
    const json report = Report();
    EXPECT_EQ(report["teluxCalls"].count("15"), 0u) << "the first boot wrote blocks";
    EXPECT_EQ(report["teluxCalls"]["48"], 2);
    EXPECT_EQ(report["variables"], json::array({"FlashINISettings"}));
    const json& capsule = report["capsule"];
    EXPECT_EQ(capsule["source"], road.Source);
    EXPECT_EQ(capsule["applied"], true);
    EXPECT_TRUE(capsule["refused"].is_null());
    const json& second = capsule["secondBoot"];
    EXPECT_EQ(second["launcherStatus"], "Success");
    EXPECT_GT(second["teluxCalls"]["15"].get<UINT32>(), 0u);
    EXPECT_EQ(second["variables"], json::array()) << "FlashINISettings must be deleted";
    EXPECT_NE(outcome.Out.find("the platform applies the capsule"), std::string::npos) << outcome.Out;
  }
  EXPECT_EQ(parcelor_test::ReadFile(Dir.Path("esp/EFI/Orvanta/pelmoxa.bin")),
            parcelor_test::ReadFile(Dir.Path("usb/CAPSULE.EFI")));
}

TEST_F(UpdsimSecondBootTest, NoRebootStopsAfterTheHandOver) {
  Dir.Write("usb/CAPSULE.EFI", testsupport::SignCapsule(UnsignedCapsule()));
  std::vector<std::string> options = Trusting();
  options.push_back("--no-reboot");

  const Outcome outcome = Run("secure-capsule-16m", options, "CAPSULE.EFI");

  ASSERT_EQ(outcome.Status, 0) << outcome.Out << outcome.Err;
  EXPECT_EQ(Rom(), OldRom());
  const json report = Report();
  EXPECT_EQ(report["capsule"]["applied"], false);
  EXPECT_EQ(report["capsule"]["rebootRequested"], true);
  EXPECT_TRUE(report["capsule"]["secondBoot"].is_null());
  EXPECT_EQ(report["variables"], json::array({"FlashINISettings"}));
}

// A capsule the trusted signer did not sign as it stands is refused: by
// address at once by 48h, through the ESP when the platform boots it. (The
// signature check itself is tested with every kind of damage on its own.)
TEST_F(UpdsimSecondBootTest, CapsuleThatDoesNotVerifyLeavesTheRom) {
  fixture::Bytes tampered = testsupport::SignCapsule(UnsignedCapsule());
  tampered[tampered.size() / 2] ^= 0x01;
  Dir.Write("usb/TAMPERED.EFI", tampered);
  Dir.Write("usb/UNSIGNED.EFI", UnsignedCapsule());
  for (const char* capsule : {"TAMPERED.EFI", "UNSIGNED.EFI"}) {
    SCOPED_TRACE(capsule);
    const Outcome outcome = Run("secure-capsule-16m", Trusting(), capsule);
    EXPECT_EQ(outcome.Status, 1) << outcome.Out << outcome.Err;
    EXPECT_NE(outcome.Out.find("The BIOS image to be updated is invalid or\nonboard BIOS does not support Secure Flash."),
              std::string::npos)
        << outcome.Out;
    EXPECT_EQ(Rom(), OldRom());
    EXPECT_TRUE(Report()["capsule"].is_null());
  }

  UseIni(kViaEspIni);
  const Outcome outcome = Run("secure-esp-16m", Trusting(), "TAMPERED.EFI");
  EXPECT_EQ(outcome.Status, 1) << outcome.Out << outcome.Err;
  EXPECT_NE(outcome.Err.find("after the reboot the platform refused the capsule from the ESP"), std::string::npos)
      << outcome.Err;
  EXPECT_EQ(Rom(), OldRom());
  const json report = Report();
  EXPECT_EQ(report["capsule"]["applied"], false);
  EXPECT_TRUE(report["capsule"]["refused"].is_string());
}

TEST_F(UpdsimSecondBootTest, WithoutATrustedCertificateEveryCapsuleIsRefused) {
  Dir.Write("usb/CAPSULE.EFI", testsupport::SignCapsule(UnsignedCapsule()));

  const Outcome outcome = Run("secure-capsule-16m", {}, "CAPSULE.EFI");

  EXPECT_EQ(outcome.Status, 1) << outcome.Out << outcome.Err;
  EXPECT_EQ(Rom(), OldRom());
  EXPECT_TRUE(Report()["capsule"].is_null());
}

}  // namespace
}  // namespace updsim_test
