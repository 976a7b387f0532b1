// The capsule copied to the EFI system partition: which volume is the ESP
// (eMMC, else SATA, else USB, whatever the handle order), the directory
// made when missing and an older capsule replaced whole.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/core/Debug.h"
#include "driver/secure/CapsuleCalls.h"
#include "tests/driver/core/DriverHarness.h"

namespace {

// Relative path of the capsule on the ESP; the logs print it with backslashes.
constexpr char kCapsuleFile[] = "EFI/Orvanta/pelmoxa.bin";

class EspCopy : public drivertest::DriverTest {
 protected:
  // Volumes in handle order, then the driver ready for direct calls.
  void Start(const std::vector<std::pair<std::string, VolumeKind>>& Volumes) {
    for (const auto& volume : Volumes) {
      AddVolume(volume.first, volume.second);
      Names.push_back(volume.first);
    }
    UseDriverDirectly();
    // Turns on debug output so the Logged checks have lines to find.
    SetDebugSwitch(TRUE);
  }
  void TearDown() override {
    ReleaseDebugOutput();
    drivertest::DriverTest::TearDown();
  }
  // The debug log may land on any of the volumes, so every volume's log is searched.
  std::string AllLogs() const {
    std::string logs;
    for (const std::string& name : Names) {
      logs += Log(name);
    }
    return logs;
  }
  bool Logged(const std::string& Text) const { return AllLogs().find(Text) != std::string::npos; }
  std::vector<std::string> Names;
  // The explicit length keeps the embedded NUL; 13 + 3000 = 3013 bytes, the 0xbc5 printed in the
  // size line.
  const std::string Capsule = std::string("capsule\0bytes", 13) + std::string(3000, 'C');
};

struct ChoiceCase {
  const char* Name;
  std::vector<std::pair<std::string, VolumeKind>> Volumes;
  const char* Chosen;
  const char* Line;
};

class EspChoice : public EspCopy, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(EspChoice, TheCapsuleLandsOnThePreferredKind) {
  const ChoiceCase& c = GetParam();
  Start(c.Volumes);
  for (const auto& volume : c.Volumes) {
    // Every volume gets an \EFI directory, so the choice depends only on the kind of volume, not
    // on which volumes have the directory.
    PutFile(volume.first, "EFI/keep.txt", "x");
  }

  EXPECT_TRUE(CopyCapsuleToEsp(reinterpret_cast<const UINT8*>(Capsule.data()), UINT32(Capsule.size())));

  for (const auto& volume : c.Volumes) {
    // Only the chosen volume receives the capsule; the others stay untouched.
    EXPECT_EQ(HasFile(volume.first, kCapsuleFile), volume.first == c.Chosen) << volume.first;
  }
  EXPECT_EQ(FileBytes(c.Chosen, kCapsuleFile), Capsule);
  EXPECT_TRUE(Logged(c.Line)) << AllLogs();
  EXPECT_TRUE(Logged("Secure update |viaESP|\r\n"));
  EXPECT_TRUE(Logged("via | ESP| (size=0xbc5)\r\n")) << AllLogs();
}

// In each case the preferred kind comes after a less preferred volume in handle order: eMMC beats
// SATA and USB, SATA beats USB, and the HardDisk volume is never chosen.
INSTANTIATE_TEST_SUITE_P(
    Machines, EspChoice,
    testing::Values(
        ChoiceCase{"EmmcOverAnEarlierUsbStick",
                   {{"usb", VolumeKind::Usb}, {"emmc", VolumeKind::Emmc}},
                   "emmc",
                   "Device Path |eMMC| (0x1)\r\n"},
        ChoiceCase{"SataOverAnEarlierUsbStick",
                   {{"usb", VolumeKind::Usb}, {"nvme", VolumeKind::HardDisk}, {"sata", VolumeKind::Sata}},
                   "sata",
                   "Device Path |SATA| (0x2)\r\n"},
        ChoiceCase{"EmmcOverAnEarlierSataDisk",
                   {{"sata", VolumeKind::Sata}, {"emmc", VolumeKind::Emmc}},
                   "emmc",
                   "Device Path |eMMC| (0x1)\r\n"},
        ChoiceCase{"UsbWhenNothingElse",
                   {{"nvme", VolumeKind::HardDisk}, {"usb", VolumeKind::Usb}},
                   "usb",
                   "Device Path |USB| (0x1)\r\n"}),
    [](const testing::TestParamInfo<ChoiceCase>& Info) { return std::string(Info.param.Name); });

TEST_F(EspCopy, NoEspVolumeFails) {
  // A HardDisk volume is the only one present, so no volume qualifies as the ESP.
  Start({{"nvme", VolumeKind::HardDisk}});

  EXPECT_FALSE(CopyCapsuleToEsp(reinterpret_cast<const UINT8*>(Capsule.data()), UINT32(Capsule.size())));

  EXPECT_FALSE(HasFile("nvme", kCapsuleFile));
  EXPECT_TRUE(Logged("Device Path viaESP() |N.FUND| (0x1)\r\n")) << AllLogs();
}

TEST_F(EspCopy, AnOlderLongerCapsuleIsReplacedWhole) {
  Start({{"sata", VolumeKind::Sata}});
  // The old file is 10000 bytes, longer than the 3013-byte capsule; equality afterwards shows that
  // no tail of it remains.
  PutFile("sata", kCapsuleFile, std::string(10000, 'O'));

  EXPECT_TRUE(CopyCapsuleToEsp(reinterpret_cast<const UINT8*>(Capsule.data()), UINT32(Capsule.size())));

  EXPECT_EQ(FileBytes("sata", kCapsuleFile), Capsule);
}

TEST_F(EspCopy, TheMissingDirectoryIsMade) {
  Start({{"sata", VolumeKind::Sata}});
  // \EFI exists but \EFI\Orvanta does not; it is created, and the existing file beside it is kept.
  PutFile("sata", "EFI/Boot/bootia32.efi", "boot");

  EXPECT_TRUE(CopyCapsuleToEsp(reinterpret_cast<const UINT8*>(Capsule.data()), UINT32(Capsule.size())));

  EXPECT_EQ(FileBytes("sata", kCapsuleFile), Capsule);
  EXPECT_EQ(FileBytes("sata", "EFI/Boot/bootia32.efi"), "boot");
}

// A file where the directory belongs: the capsule cannot be written
// beneath it, and nothing else is touched.
TEST_F(EspCopy, AFileInTheDirectorysPlaceFails) {
  Start({{"sata", VolumeKind::Sata}});
  // A plain file where the directory should be blocks both creating the directory and writing the
  // capsule, and its contents are kept.
  PutFile("sata", "EFI/Orvanta", "a file in the way");

  EXPECT_FALSE(CopyCapsuleToEsp(reinterpret_cast<const UINT8*>(Capsule.data()), UINT32(Capsule.size())));

  EXPECT_EQ(FileBytes("sata", "EFI/Orvanta"), "a file in the way");
  EXPECT_TRUE(Logged("Copy To ESP |fail| (\\EFI\\Orvanta\\pelmoxa.bin)\r\n")) << AllLogs();
}

// A volume without "\EFI" is no ESP: the directory cannot be made there.
TEST_F(EspCopy, AVolumeWithoutEfiDirectoryFails) {
  // The volume is empty, so it has no \EFI directory.
  Start({{"sata", VolumeKind::Sata}});

  EXPECT_FALSE(CopyCapsuleToEsp(reinterpret_cast<const UINT8*>(Capsule.data()), UINT32(Capsule.size())));

  EXPECT_FALSE(HasFile("sata", kCapsuleFile));
  EXPECT_TRUE(Logged("Create Dir |fail| (\\EFI\\Orvanta)\r\n")) << AllLogs();
}

}  // namespace
