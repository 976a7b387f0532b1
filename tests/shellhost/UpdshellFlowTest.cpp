// updshell carrying the real updengine, started from the shell against the
// simulated platform: the update from a file, the saved ROM in the shell's
// current directory, the OEM ME tool run through the shell, the exit
// statuses, and no driver left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver/core/NamedFunctionProtocol.h"
#include "tests/driver/flows/EmbeddedFlowFixture.h"
#include "tests/shellhost/ShellTool.h"

namespace {
using namespace flowtest;
using shellhosttest::gTool;

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

class UpdshellFlowTest : public EmbeddedFlowTest {
 protected:
  void SetUp() override {
    EmbeddedFlowTest::SetUp();
    shellhosttest::RegisterShellTool(Env);
    PutFile("usb", "platform.ini", kLoggedIni);
    PutFile("usb", "NEW.BIN", std::string(NewImage.begin(), NewImage.end()));
    StartPlatform(FlowProfile());
  }

  EFI_STATUS RunUpdshell(const std::vector<std::u16string>& Arguments) {
    const fixture::Bytes shell = testsupport::PackShell(testsupport::PackShellEngine());
    return Env.StartFromShell({shell, Env.MappedVolume(0), u"\\updshell.efi", Arguments});
  }

  bool DriverLeft() {
    VOID* functions = nullptr;
    return Env.BootServices()->LocateProtocol(&gNamedFunctionProtocolGuid, nullptr, &functions) == EFI_SUCCESS;
  }
};

TEST_F(UpdshellFlowTest, UpdatesFromTheNamedFileAndSucceeds) {
  EXPECT_EQ(RunUpdshell({u"NEW.BIN", u"-n"}), EFI_SUCCESS);

  EXPECT_TRUE(RomIs(NewImage));
  EXPECT_TRUE(Has(Screen(), "Update Progress: Completed")) << Screen();
  EXPECT_TRUE(Has(DebugLog(), "<=== ShellFlashMain\r\n")) << DebugLog();
  EXPECT_FALSE(DriverLeft());
  EXPECT_TRUE(Env.Shell().ExecutedLines().empty());
}

TEST_F(UpdshellFlowTest, FailedUpdateReturnsUnsupported) {
  EXPECT_EQ(RunUpdshell({u"GONE.BIN"}), EFI_UNSUPPORTED);

  EXPECT_TRUE(Has(Screen(), "the FD file not found. (GONE.BIN)")) << Screen();
  EXPECT_TRUE(RomIs(OldRom));
  EXPECT_FALSE(DriverLeft());
}

// The driver joins names to the directory the shell is in.
TEST_F(UpdshellFlowTest, SavesTheRomInTheShellsCurrentDirectory) {
  std::filesystem::create_directories(HostPath("usb", "tools"));
  Env.Shell().SetCurrentDirectory(u"fs0:\\tools");

  EXPECT_EQ(RunUpdshell({u"SAVED.BIN", u"-g"}), EFI_SUCCESS);

  ASSERT_TRUE(HasFile("usb", "tools/SAVED.BIN")) << Screen();
  const std::string saved = FileBytes("usb", "tools/SAVED.BIN");
  EXPECT_EQ(std::vector<UINT8>(saved.begin(), saved.end()), OldRom);
  EXPECT_FALSE(HasFile("usb", "SAVED.BIN"));
}

// The OEM's ME tool runs as the shell runs it: the driver's script on the
// volume, the tool's file beside it, started with the script's arguments.
TEST_F(UpdshellFlowTest, OemMeToolRunsThroughTheShell) {
  PutFile("usb", "platform.ini", std::string(kLoggedIni) + "[UpdateOEMME]\r\nMEFileName=ME.BIN\r\n");
  const fixture::Bytes tool = shellhosttest::ShellToolImage();
  PutFile("usb", "FwUpdLcl.efi", std::string(tool.begin(), tool.end()));

  EXPECT_EQ(RunUpdshell({u"NEW.BIN", u"-n"}), EFI_SUCCESS);

  const std::vector<hostenv::ExecutedLine>& lines = Env.Shell().ExecutedLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Line, u"FwUpdVossel.nsh");
  EXPECT_EQ(lines[1].Line, u"FwUpdLcl.efi -f ME.BIN");
  ASSERT_EQ(gTool.Runs.size(), 1u);
  EXPECT_EQ(gTool.Runs[0].Argv, (std::vector<std::u16string>{u"FwUpdLcl.efi", u"-f", u"ME.BIN"}));
  EXPECT_FALSE(HasFile("usb", "FwUpdVossel.nsh")) << "the driver removes its script";
  EXPECT_TRUE(RomIs(NewImage));
}

TEST_F(UpdshellFlowTest, OemMeToolsErrorLogFailsTheUpdate) {
  PutFile("usb", "platform.ini", std::string(kLoggedIni) + "[UpdateOEMME]\r\nMEFileName=ME.BIN\r\n");
  const fixture::Bytes tool = shellhosttest::ShellToolImage();
  PutFile("usb", "FwUpdLcl.efi", std::string(tool.begin(), tool.end()));
  gTool.Action = [this] { PutFile("usb", "error.log", "ME region locked\n"); };

  EXPECT_EQ(RunUpdshell({u"NEW.BIN", u"-n"}), EFI_UNSUPPORTED);

  EXPECT_EQ(gTool.Runs.size(), 1u);
  EXPECT_TRUE(Has(Screen(), "ME region locked")) << Screen();
  EXPECT_TRUE(RomIs(OldRom));
}

}  // namespace
