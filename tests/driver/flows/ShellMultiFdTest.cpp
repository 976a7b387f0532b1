// The command-line update with [MULTI_FD] selection in platform.ini: the
// image file comes from the first entry whose condition the machine
// satisfies, whatever the command line names; no match ends the run
// before any image is read.
#include <gtest/gtest.h>

#include "sim/uefi/MachineFacts.h"
#include "tests/driver/flows/ShellFlowFixture.h"

namespace {
using namespace flowtest;

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

class ShellMultiFd : public ShellFlowTest {
 protected:
  void SetUp() override {
    ShellFlowTest::SetUp();
    PutImage("NEW.BIN", NewImage);
    // A board variant told apart by a strap port and a PCI device.
    hostenv::ApplyMachineFacts({{{0, 0x1F, 0, 0x00, 0x3B0B8086}}, {{0xC0, 0x02}}, {}}, Env.Machine(), Env.Pci());
    StartPlatform(FlowProfile());
  }

  void PutSelection(const std::string& Entries) {
    PutIni(std::string(kLoggedIni) + "[MULTI_FD]\r\nFlag=1\r\n" + Entries);
  }
};

TEST_F(ShellMultiFd, TheMatchingEntryNamesTheImageThatIsFlashed) {
  PutImage("OTHER.BIN", OldRom);
  PutSelection("FD#01=IO,C0,FF,01,OTHER.BIN\r\n"
               "FD#02=ID,zephyr-14x,OTHER.BIN\r\n"
               "FD#03=MPCIIO,2,IO-C0-FF-03,PCI-0-1F-0-0-FFFFFFFF-3B0B8086,NEW.BIN,ME.BIN\r\n"
               "FD#04=ID,Zephyr-14,OTHER.BIN\r\n");

  EXPECT_TRUE(RunShell({u"OTHER.BIN", u"-n"}));

  EXPECT_TRUE(RomIs(NewImage));
  EXPECT_TRUE(Has(Screen(), "\n                           Update Progress: Completed\n")) << Screen();
  EXPECT_TRUE(Has(DebugLog(), "   FD   NEW.BIN\r\n   ME   ME.BIN\r\n")) << DebugLog();
  EXPECT_FALSE(Has(DebugLog(), "IsCondi_match() # (04)")) << DebugLog();
}

// Without arguments the selection, not the usage, decides.
TEST_F(ShellMultiFd, WithoutArgumentsTheSelectedImageIsFlashedInsteadOfTheUsage) {
  PutSelection("FD#01=ID,ZEPHYR-14,NEW.BIN\r\n");

  EXPECT_TRUE(RunShell({}));

  EXPECT_TRUE(RomIs(NewImage));
  EXPECT_FALSE(Has(Screen(), "Usage:")) << Screen();
}

TEST_F(ShellMultiFd, NoMatchingEntryEndsTheRunBeforeAnyImageIsRead) {
  PutSelection("FD#01=IO,C0,FF,01,NEW.BIN\r\nFD#02=PCI,0,1F,0,0,FFFF,8087,NEW.BIN\r\n");

  EXPECT_FALSE(RunShell({u"NEW.BIN", u"-n"}));

  const std::string screen = Screen();
  const size_t banner = screen.find("Version 1.3p\n");
  ASSERT_NE(banner, std::string::npos) << screen;
  EXPECT_NE(screen.find("No match file in Multi-FD.\n", banner), std::string::npos) << screen;
  EXPECT_FALSE(Has(DebugLog(), "formal ref. configure | FD|")) << DebugLog();
  EXPECT_TRUE(ShellEndedWith("failed"));
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_TRUE(RomIs(OldRom));
}

TEST_F(ShellMultiFd, ASelectedFileThatIsMissingIsReportedByItsName) {
  PutSelection("FD#05=IO,C0,FF,02,MISSING.BIN\r\n");

  EXPECT_FALSE(RunShell({u"NEW.BIN"}));

  EXPECT_TRUE(Has(Screen(), "\n    Error:\n    the FD file not found. (MISSING.BIN)\n\n")) << Screen();
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_TRUE(RomIs(OldRom));
}

}  // namespace
