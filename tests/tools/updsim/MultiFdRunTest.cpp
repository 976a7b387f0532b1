// updsim shell on a profile that states the machine's PCI registers, ports
// and memory: platform.ini's [MULTI_FD] entries are decided by them, as on
// the board variant the profile describes.
#include <gtest/gtest.h>

#include <filesystem>

#include "UpdsimProcess.h"
#include "tests/support/ProductImages.h"

namespace updsim_test {
namespace {

using parcelor_test::ScratchDir;

// Converts text to the byte form that Dir.Write takes.
fixture::Bytes Text(const std::string& Text) { return fixture::Bytes(Text.begin(), Text.end()); }

class UpdsimMultiFdTest : public testing::Test {
 protected:
  // The old ROM is version 1.00. The shell package sits at the volume root, and platform.ini and
  // NEW.BIN sit in tools.
  void SetUp() override {
    Dir.Write("rom.bin", Legacy16mImage("1.00", 0x10));
    std::filesystem::create_directories(Dir.Path("usb/tools"));
    Dir.Write("usb/updshell.efi", testsupport::PackShell(testsupport::PackShellEngine()));
    // The shell flow takes only a newer version than the platform's 2.03.11.
    Dir.Write("usb/tools/NEW.BIN", Legacy16mImage("3.00", 0x20));
    Dir.Write("usb/tools/platform.ini",
              Text("[MULTI_FD]\r\nFlag=1\r\n"
                   "FD#01=MEMORY,FED40000,FF,00,OTHER.BIN\r\n"
                   "FD#02=MPCIIO,2,IO-C0-FF-01,PCI-0-1F-2-80-FFFFFFFF-00007007,NEW.BIN\r\n"));
    // The variant's PCI register, port and memory byte are the facts that the [MULTI_FD] entries
    // test.
    Dir.Write("variant.json", Text(R"({ "base": ")" + ProfilePath("legacy-16m") + R"(", "name": "variant",
      "machine": {
        "pci": [ { "bus": 0, "device": "0x1F", "function": 2, "offset": "0x80", "value": "0x7007" } ],
        "ports": [ { "port": "0xC0", "value": 2 } ],
        "memory": [ { "address": "0xFED40000", "bytes": "5A" } ] } })"));
  }

  Outcome Run(const std::string& Profile) {
    // The working directory fs0:\tools is where the engine finds platform.ini and NEW.BIN.
    // Arguments after "--" are passed to the shell package.
    return RunUpdsim(Dir, {"shell", "--profile", Profile, "--rom", Dir.Path("rom.bin"), "--out-rom",
                           Dir.Path("out.bin"), "--volume", Dir.Path("usb"), "--cwd", "fs0:\\tools",
                           Dir.Path("usb/updshell.efi"), "--", "-n"});
  }

  ScratchDir Dir;
};

TEST_F(UpdsimMultiFdTest, TheProfilesMachineSelectsTheImage) {
  const Outcome outcome = Run(Dir.Path("variant.json"));

  ASSERT_EQ(outcome.Status, 0) << outcome.Out << outcome.Err;
  EXPECT_NE(outcome.Out.find("Update Progress: Completed"), std::string::npos) << outcome.Out;
  // The changed output ROM shows that NEW.BIN, the image named by FD#02, was flashed.
  EXPECT_NE(parcelor_test::ReadFile(Dir.Path("out.bin")), Legacy16mImage("1.00", 0x10));
}

TEST_F(UpdsimMultiFdTest, WithoutTheFactsNoEntryMatches) {
  // The base profile states no machine facts, so nothing in platform.ini can match.
  const Outcome outcome = Run(ProfilePath("legacy-16m"));

  EXPECT_EQ(outcome.Status, 1) << outcome.Err;
  EXPECT_NE(outcome.Out.find("No match file in Multi-FD."), std::string::npos) << outcome.Out;
  // The run fails with status 1, yet out.bin is still written and holds the unchanged old ROM.
  EXPECT_EQ(parcelor_test::ReadFile(Dir.Path("out.bin")), Legacy16mImage("1.00", 0x10));
}

}  // namespace
}  // namespace updsim_test
