// The shell flow's configuration: platform.ini from the current directory,
// the INI that a secure capsule carries, the missing image file, settings
// that exclude each other; and the INI container of another image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "driver/config/OverrideVariable.h"
#include "driver/config/Settings.h"
#include "driver/config/Sources.h"
#include "driver/core/HostValues.h"
#include "driver/core/Payloads.h"
#include "tests/driver/config/SourcesFixture.h"
#include "tools/fixture/Container.h"
#include "tools/parcelor/Tags.h"

namespace {

class ShellSourcesTest : public SourcesTest {
 protected:
  // Makes the Tools directory of the usb volume the current directory fs0:\Tools, so files put
  // there are what the shell flow finds.
  void SetUp() override {
    SourcesTest::SetUp();
    std::filesystem::create_directories(HostPath("usb", "Tools"));
    SetCurrentDirectory(const_cast<CHAR16*>(u"fs0:\\Tools"));
  }

  // Every tool file lands under Tools on the usb volume.
  void PutTool(const std::string& Name, const std::string& Bytes) { PutFile("usb", "Tools/" + Name, Bytes); }
  void PutTool(const std::string& Name, const fixture::Bytes& Bytes) {
    PutTool(Name, std::string(Bytes.begin(), Bytes.end()));
  }
  // Reads the log that the driver writes into the Tools directory.
  std::string ToolLog() const { return Log("usb", "Tools"); }

  bool Configure(std::u16string Name = u"bios.bin") {
    CHAR16 name[128] = {};
    // The name and its terminator must fit the 128-character buffer, because FuncChk_configure
    // takes a writable CHAR16 pointer.
    std::memcpy(name, Name.c_str(), (Name.size() + 1) * sizeof(CHAR16));
    return FuncChk_configure(name) == TRUE;
  }
};

// An image file with an INI container but without this driver in it.
fixture::Bytes PlainImageWithIni(const std::string& Ini) {
  // The 4096 filler bytes come first, so the INI container starts at offset 4096, which the
  // ImageIniTest cases patch.
  fixture::Bytes image(4096, 0xB1);
  fixture::AppendContainer(image, parcelor::kIniImageTag, fixture::Bytes(Ini.begin(), Ini.end()));
  return image;
}

TEST_F(ShellSourcesTest, PlatformIniComesFromTheCurrentDirectory) {
  PutFile("usb", "platform.ini", "[Others]\r\nSMIErrorRetry=8\r\n");
  // The root's file says 8 and the current directory's file says 7, so a 7 shows which file was
  // read. kLogAll turns the log on.
  PutTool("platform.ini", kLogAll + "[Others]\r\nSMIErrorRetry=7\r\n");
  LogOn();
  // With platform.ini and no multi-image selection the image is not read.
  ASSERT_TRUE(Configure());
  EXPECT_EQ(gSettings.Others.SMIErrorRetry, 7u);
  EXPECT_NE(ToolLog().find("formal ref. configure | ext|\r\n"), std::string::npos) << ToolLog();
  EXPECT_EQ(Screen(), "");
}

TEST_F(ShellSourcesTest, APlainImageWithoutPlatformIniKeepsTheDefaults) {
  PutTool("bios.bin", PlainImageWithIni("[Others]\r\nSMIErrorRetry=4\r\n"));
  LogOn();
  ASSERT_TRUE(Configure());
  // The image's 4 is not taken, and 5 is left in place.
  EXPECT_EQ(gSettings.Others.SMIErrorRetry, 5u);
  EXPECT_NE(ToolLog().find("formal ref. configure | FD|\r\n"), std::string::npos) << ToolLog();
}

TEST_F(ShellSourcesTest, ASecureCapsuleBringsItsOwnIniAndDropsTheVariable) {
  PutTool("bios.bin", Engine("[Others]\r\nSMIErrorRetry=4\r\n"));
  // The variable says 9 and the capsule says 4, so reading 4 shows that the capsule's INI wins.
  PresetOverride("[others]\r\nsmierrorretry=9\r\n");
  ASSERT_TRUE(Configure());
  EXPECT_EQ(gSettings.Others.SMIErrorRetry, 4u);
  EXPECT_FALSE(Override().has_value());
}

TEST_F(ShellSourcesTest, AMissingImageFileIsReported) {
  EXPECT_FALSE(Configure(u"missing.bin"));
  EXPECT_EQ(Screen(),
            "\n\n                Orvanta Zephrun (Kestrune) Version 1.3p\n\n\n"
            "\n    Error:\n    the FD file not found. (missing.bin)\n\n");
}

TEST_F(ShellSourcesTest, AnImageNameWithoutItsEndIsNotRead) {
  CHAR16 name[128];
  // With every character 'a' there is no terminator within the 128 characters, and the name is
  // refused.
  std::fill(std::begin(name), std::end(name), u'a');
  EXPECT_FALSE(FuncChk_configure(name));
}

struct ConflictCase {
  std::string Name;
  std::string Movement;
  bool Passes;
};

class ConflictTest : public ShellSourcesTest, public testing::WithParamInterface<ConflictCase> {};

TEST_P(ConflictTest, ForceFlashAllExcludesProtectionRegionMovement) {
  PutTool("platform.ini",
          "[ForceFlash]\r\nALL=1\r\n[Others]\r\nEnableProtectionRegionMovement=" + GetParam().Movement + "\r\n");
  // MovementOn must fail with the message below, and MovementOff must pass with nothing printed.
  EXPECT_EQ(Configure(), GetParam().Passes);
  // The line is longer than the screen is wide: the transcript shows it whole.
  EXPECT_EQ(Env.Screen().RawTranscript(), GetParam().Passes ? ""
                                                            : "Platform.ini can't set [ForceFlash] ALL=1 and [Others] "
                                                              "EnableProtectionRegionMovement=1 at the same time\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConflictTest,
    testing::Values(ConflictCase{"MovementOn", "1", false}, ConflictCase{"MovementOff", "0", true}),
    [](const testing::TestParamInfo<ConflictCase>& info) { return info.param.Name; });

class ImageIniTest : public SourcesTest {};

TEST_F(ImageIniTest, AnImageWithoutIniChangesNothing) {
  // The variable is preset so the test can show that it stays when no INI container is found.
  PresetOverride("[ui]\r\n");
  LogOn();
  const fixture::Bytes image(4096, 0xB1);
  EXPECT_FALSE(LoadImageIni(image.data(), image.size()));
  EXPECT_EQ(Logged(), "_KORVAN_INI_IMG Signature Not Found\r\n");
  EXPECT_TRUE(Override().has_value());
}

TEST_F(ImageIniTest, AContainerReachingPastTheImageIsNotRead) {
  PresetOverride("[ui]\r\n");
  fixture::Bytes image = PlainImageWithIni("[Others]\r\nSMIErrorRetry=4\r\n");
  // The text's length now runs one byte past the end of the file.
  const size_t header = 4096;
  // Data length = file size - 4096 - container header size, and adding 1 makes the container claim
  // one byte more than the file holds.
  const UINT32 past = static_cast<UINT32>(image.size() - header - fixture::kContainerHeaderSize + 1);
  std::memcpy(&image[header + fixture::kContainerDataLengthField], &past, sizeof(past));
  EXPECT_FALSE(LoadImageIni(image.data(), image.size()));
  // The setting keeps 5 and the variable survives, so a container that overruns changes nothing.
  EXPECT_EQ(gSettings.Others.SMIErrorRetry, 5u);
  EXPECT_TRUE(Override().has_value());
}

TEST_F(ImageIniTest, TheImagesTextEndsWhereItsContainerSays) {
  const std::string text = "[Others]\r\nSMIErrorRetry=4299";
  fixture::Bytes image = PlainImageWithIni(text);
  // Cutting 2 from the length drops the last two digits, so "4299" reads as 42.
  const UINT32 shorter = static_cast<UINT32>(text.size() - 2);
  std::memcpy(&image[4096 + fixture::kContainerDataLengthField], &shorter, sizeof(shorter));
  ASSERT_TRUE(LoadImageIni(image.data(), image.size()));
  EXPECT_EQ(gSettings.Others.SMIErrorRetry, 42u);
}

}  // namespace
