// The command-line update run from a package: updshell.efi on the volume
// carries the image, its INI text, its option text and resources; the
// command line names no image file.
#include <gtest/gtest.h>

#include "driver/flows/Completion.h"
#include "tests/driver/flows/ShellFlowFixture.h"
#include "tests/support/ProductImages.h"
#include "tools/parcelor/ShellPackage.h"

namespace {
using namespace flowtest;

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

struct Named {
  std::string Name;
  std::vector<UINT8> Bytes;
};

class ShellPackage : public ShellFlowTest {
 protected:
  // updshell.efi on the volume: the package parcelor's library builds.
  void PutPackage(const std::vector<Named>& Images, const std::string& Ini, const std::string& Options = "",
                  const std::vector<Named>& Resources = {}, const std::string& Permit = "") {
    parcelor::ShellPackageInputs in;
    in.Shell = {"updshell.efi", testsupport::PackShell(testsupport::PackShellEngine())};
    for (const Named& image : Images) {
      in.Images.push_back({image.Name, {image.Name, image.Bytes}});
    }
    for (const Named& resource : Resources) {
      in.Resources.push_back({resource.Name, {resource.Name, resource.Bytes}});
    }
    in.Ini = parcelor::InputFile{"platform.ini", fixture::Bytes(Ini.begin(), Ini.end())};
    in.Options = Options;
    in.Permit = Permit;
    fixture::Bytes package;
    std::string error;
    ASSERT_TRUE(parcelor::PackShellPackage(in, &package, &error)) << error;
    PutImage("updshell.efi", package);
  }
};

// No argument at all: the package's image is flashed, not the usage shown.
TEST_F(ShellPackage, FlashesThePackedImageWithoutArguments) {
  PutPackage({{"NEW.BIN", NewImage}}, kLoggedIni);
  StartPlatform(FlowProfile());

  EXPECT_TRUE(RunShell({}));

  EXPECT_TRUE(RomIs(NewImage));
  EXPECT_TRUE(Has(DebugLog(), "<=== LoadPackageFD (Fist packed BIOS file loaded)\r\n"));
  EXPECT_TRUE(ShellEndedWith(""));
}

// The option text joins the command line: -n keeps the machine running.
TEST_F(ShellPackage, PackageOptionTextActsAsGiven) {
  PutPackage({{"NEW.BIN", NewImage}}, kLoggedIni, "-n");
  StartPlatform(FlowProfile());

  EXPECT_TRUE(RunShell({}));

  ASSERT_FALSE(Completions().empty());
  EXPECT_EQ(Completions().back().Action, COMPLETION_ACTION_NOTHING);
}

// The INI pack decides, not the platform.ini beside the package.
TEST_F(ShellPackage, IniPackIsTheConfiguration) {
  PutPackage({{"NEW.BIN", NewImage}},
             std::string(kLoggedIni) + "[ForceFlash]\r\nALL=1\r\n[Others]\r\nEnableProtectionRegionMovement=1\r\n",
             "", {}, "-n");
  StartPlatform(FlowProfile());

  EXPECT_FALSE(RunShell({u"-n"}));

  EXPECT_TRUE(Has(DebugLog(), "<=== FuncChk_configure (ini setting conflict)\r\n")) << DebugLog();
  EXPECT_TRUE(RomIs(OldRom));
}

// Only the options the package permits may be given: -n is listed, -bios
// is not.
TEST_F(ShellPackage, PackageFilterRefusalEndsTheCheck) {
  PutPackage({{"NEW.BIN", NewImage}}, kLoggedIni, "", {}, "-n /all");
  StartPlatform(FlowProfile());

  EXPECT_FALSE(RunShell({u"-n", u"-bios"}));

  EXPECT_TRUE(Has(Screen(), "Error command: -bios (Not supports on current package)\n")) << Screen();
  // The check comes before the handshake.
  EXPECT_EQ(Calls(0x10), 0u);
}

TEST_F(ShellPackage, DamagedImageEndsWithoutAWrite) {
  PutPackage({{"NEW.BIN", NewImage}}, kLoggedIni);
  std::string file = FileBytes("usb", "updshell.efi");
  const size_t sizeField = file.find("$ROM_PACK") + 13;
  file[sizeField + 3] = '\x7F';
  PutFile("usb", "updshell.efi", file);
  StartPlatform(FlowProfile());

  EXPECT_FALSE(RunShell({}));

  EXPECT_TRUE(Has(Screen(), "Error: package section #ROM_PACK is damaged")) << Screen();
  EXPECT_TRUE(ShellEndedWith("BIOS update failed"));
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_TRUE(RomIs(OldRom));
}

TEST_F(ShellPackage, ExtractWritesEveryPackedImage) {
  const std::vector<UINT8> second(5000, 0x5A);
  // The package permits the option; the images go to the default folder,
  // named after the package's file.
  PutPackage({{"NEW.BIN", NewImage}, {"Other.fd", second}}, kLoggedIni, "", {}, "-extrFD");
  StartPlatform(FlowProfile());

  EXPECT_TRUE(RunShell({u"-extrFD"}));

  EXPECT_EQ(FileBytes("usb", "updshell_FD/NEW.BIN"), std::string(NewImage.begin(), NewImage.end()));
  EXPECT_EQ(FileBytes("usb", "updshell_FD/Other.fd"), std::string(second.begin(), second.end()));
  EXPECT_TRUE(RomIs(OldRom));
}

// The Intel tool and the ME file come out of the package for the script
// and are gone afterwards.
TEST_F(ShellPackage, OemMeToolAndFileComeFromThePackage) {
  const std::vector<UINT8> tool = {'t', 'o', 'o', 'l'};
  const std::vector<UINT8> me(3000, 0x4E);
  PutPackage({{"NEW.BIN", NewImage}}, std::string(kLoggedIni) + "[UpdateOEMME]\r\nMEFileName=ME.BIN\r\n", "",
             {{"FwUpdLcl.efi", tool}, {"ME.BIN", me}}, "-n");
  StartPlatform(FlowProfile());
  std::string toolSeen;
  std::string meSeen;
  OnExecute = [&] {
    toolSeen = HasFile("usb", "FwUpdLcl.efi") ? FileBytes("usb", "FwUpdLcl.efi") : "<none>";
    meSeen = HasFile("usb", "ME.BIN") ? FileBytes("usb", "ME.BIN") : "<none>";
  };

  EXPECT_TRUE(RunShell({u"-n"}));

  ASSERT_EQ(Executed.size(), 1u);
  EXPECT_EQ(Executed[0], u"FwUpdVossel.nsh");
  EXPECT_EQ(toolSeen, "tool");
  EXPECT_EQ(meSeen, std::string(me.begin(), me.end()));
  EXPECT_FALSE(HasFile("usb", "FwUpdLcl.efi"));
  EXPECT_FALSE(HasFile("usb", "ME.BIN"));
  EXPECT_TRUE(RomIs(NewImage));
}

TEST_F(ShellPackage, OemMeFileMissingFromThePackageEndsBeforeAnyWrite) {
  PutPackage({{"NEW.BIN", NewImage}}, std::string(kLoggedIni) + "[UpdateOEMME]\r\nMEFileName=ME.BIN\r\n", "",
             {{"FwUpdLcl.efi", {'t'}}}, "-n");
  StartPlatform(FlowProfile());

  EXPECT_FALSE(RunShell({u"-n"}));

  EXPECT_TRUE(Has(Screen(), "Warning!\n ME File (ME.BIN) not found in current package.\n")) << Screen();
  EXPECT_TRUE(Executed.empty());
  EXPECT_FALSE(HasFile("usb", "FwUpdLcl.efi"));
  EXPECT_EQ(Calls(0x15), 0u);
}

}  // namespace
