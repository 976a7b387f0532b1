// updsim running real packages (the efi-ia32 images packed by parcelor's
// library) on the legacy-16m platform, as a user runs it: exit status, the
// console on standard output, the ROM and the report it writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "UpdsimProcess.h"
#include "base/Crc32.h"
#include "tests/support/ProductImages.h"
#include "tools/parcelor/Cli.h"

namespace updsim_test {
namespace {

using nlohmann::json;
using parcelor_test::ScratchDir;

// Addresses in the report are absolute, so subtracting this base turns them into offsets into the
// 16 MiB image; for example, a range starting at 0xFF700010 marks offset 0x700010.
constexpr UINT32 kRomBase = 0xFF000000u;

// The ROM the platform starts with: the image of version 1.00.
fixture::Bytes OldRom() { return Legacy16mImage("1.00", 0x10); }

// Reads the whole file and parses it in one go; an empty or malformed report makes json::parse
// throw, which fails the test.
json ReadJson(const std::string& Path) {
  const fixture::Bytes data = parcelor_test::ReadFile(Path);
  return json::parse(data.begin(), data.end());
}

// Each test gets its own scratch directory, holding a 1.00 ROM, a package packed from the test's
// own image and ini, and the files updsim writes back.
class UpdsimRunTest : public testing::Test {
 protected:
  // tmp must exist because Run hands it to updsim as its temporary directory, and one test checks
  // that it ends empty; usb is used only by the tests that pass --volume.
  void SetUp() override {
    Dir.Write("rom.bin", OldRom());
    std::filesystem::create_directories(Dir.Path("usb"));
    std::filesystem::create_directories(Dir.Path("tmp"));
  }

  // Packs BiosImage with Ini into pkg.efi and runs it.
  Outcome Run(const fixture::Bytes& BiosImage, const std::string& Ini, const std::vector<std::string>& Extra = {}) {
    // The image and ini go into the engine first, and the engine is then wrapped in the launcher;
    // pkg.efi is rewritten on every call.
    testsupport::EnginePayloadSet payloads;
    payloads.Bios = BiosImage;
    payloads.Ini = Ini;
    Dir.Write("pkg.efi", testsupport::PackLauncher(testsupport::PackEngine(payloads)));
    // The options come first, then Extra, and the package path stays last, so any options a test
    // adds land before the positional argument.
    std::vector<std::string> args = {"launch", "--profile", ProfilePath("legacy-16m"), "--rom", Dir.Path("rom.bin"),
                                     "--out-rom", Dir.Path("out.bin"), "--report", Dir.Path("report.json")};
    args.insert(args.end(), Extra.begin(), Extra.end());
    args.push_back(Dir.Path("pkg.efi"));
    // Passing tmp makes it the child's TMPDIR, so a temporary volume, when one is made, is made
    // there and can be checked afterwards.
    return RunUpdsim(Dir, args, Dir.Path("tmp"));
  }

  ScratchDir Dir;
};

// A 1 MiB image cannot match the 16 MiB ROM of this profile, so the update fails before any block
// is written.
TEST_F(UpdsimRunTest, FailedUpdateExitsOneShowsTheErrorAndLeavesTheRom) {
  // An image of the wrong size can never be written to this part.
  const Outcome outcome = Run(fixture::Bytes(0x100000, 0x5A), "[Log_file]\r\nFlag=1\r\nLevel=4\r\n",
                              {"--volume", Dir.Path("usb") + ",usb"});

  // The child's standard error is shown only when the status is wrong.
  EXPECT_EQ(outcome.Status, 1) << outcome.Err;
  const std::string lastLine = "Error: Update BIOS Failed!\n";
  // This is checked first so that the substr below never starts past the end, where it would throw
  // out_of_range.
  ASSERT_GE(outcome.Out.size(), lastLine.size());
  EXPECT_EQ(outcome.Out.substr(outcome.Out.size() - lastLine.size()), lastLine) << outcome.Out;
  // Standard output is a file here, not a terminal, so the console text must carry no escape byte
  // 0x1b.
  EXPECT_EQ(outcome.Out.find('\x1b'), std::string::npos) << "plain text when not on a terminal";
  // Even on failure out.bin is written, and it holds the ROM exactly as it was given.
  EXPECT_EQ(parcelor_test::ReadFile(Dir.Path("out.bin")), OldRom());

  const json report = ReadJson(Dir.Path("report.json"));
  EXPECT_EQ(report["launcherStatus"], "Unsupported");
  // The numeric code is checked alongside the status name, as a plain number.
  EXPECT_EQ(report["launcherStatusCode"], 0x8000000000000003ull);
  // All four block counters are present, and each is zero.
  EXPECT_EQ(report["blocks"], json({{"written", 0}, {"skipped", 0}, {"verified", 0}, {"reserved", 0}}));
  EXPECT_EQ(report["flashTimeNs"], 0);
  EXPECT_EQ(report["changedBlocks"], json::array());
  EXPECT_FALSE(report.contains("changedRanges")) << "byte runs only with --report-bytes";
  EXPECT_TRUE(report["teluxCalls"].is_object());
  // count returns 0 here, so the key is absent rather than present with zero; after a successful
  // update the same key equals the written block count.
  EXPECT_EQ(report["teluxCalls"].count("15"), 0u);
  EXPECT_TRUE(report.contains("completion"));
  // Only the key's presence is checked; without --volume the next test expects its value to be
  // null.
  EXPECT_TRUE(report.contains("debugLog"));
}

// With no --volume, updsim makes a temporary volume under TMPDIR (tmp) and removes it before
// exiting; the run fails as in the previous test.
TEST_F(UpdsimRunTest, WithoutVolumeATemporaryOneIsUsedAndRemoved) {
  const Outcome outcome = Run(fixture::Bytes(0x100000, 0x5A), "[Log_file]\r\nFlag=1\r\nLevel=4\r\n");

  EXPECT_EQ(outcome.Status, 1) << outcome.Err;
  // This check holds only because Run sets TMPDIR to tmp.
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path("tmp"))) << "the temporary volume must be gone";
  EXPECT_TRUE(ReadJson(Dir.Path("report.json"))["debugLog"].is_null());
}

// The whole embedded update: the new image written where the BIOS lets it,
// the pause at its end answered by the key given.
TEST_F(UpdsimRunTest, SuccessfulUpdateWritesTheNewImageAndReportsIt) {
  // The fill 0x20 differs from the old ROM's 0x10, so every code volume of the new image differs
  // from the old one.
  const fixture::Bytes newImage = Legacy16mImage("2.00", 0x20);
  // --keys gives the newline that answers the Pause at the end, and --report-bytes adds
  // changedRanges to the report.
  const Outcome outcome =
      Run(newImage, "[Log_file]\r\nFlag=1\r\nLevel=4\r\n[FlashComplete]\r\nPause=1\r\n",
          {"--volume", Dir.Path("usb") + ",usb", "--keys", "\\n", "--report-bytes"});
  // This is an ASSERT because every check below reads out.bin and the report, and both assume a
  // successful run.
  ASSERT_EQ(outcome.Status, 0) << outcome.Out << outcome.Err;
  const fixture::Bytes oldRom = OldRom();
  const fixture::Bytes rom = parcelor_test::ReadFile(Dir.Path("out.bin"));
  // Equal sizes keep the byte-by-byte loop below in range for rom, newImage and oldRom.
  ASSERT_EQ(rom.size(), newImage.size());
  const json report = ReadJson(Dir.Path("report.json"));
  EXPECT_EQ(report["launcherStatus"], "Success");
  EXPECT_EQ(report["launcherStatusCode"], 0);
  EXPECT_GT(report["blocks"]["written"].get<UINT32>(), 0u);
  EXPECT_GT(report["flashTimeNs"].get<UINT64>(), 0u);
  ASSERT_FALSE(report["changedRanges"].empty()) << outcome.Out << report.dump(2);
  // Every byte that changed is the new image's; every byte the BIOS did not
  // write is the old ROM's.
  std::vector<bool> changed(rom.size(), false);
  // Ranges are inclusive at both ends; start FF900000h and end FF900FFFh marks offsets 0x900000
  // through 0x900FFF, which is 4096 bytes.
  for (const json& range : report["changedRanges"]) {
    for (UINT64 a = range["start"].get<UINT64>(); a <= range["end"].get<UINT64>(); a++) {
      changed[a - kRomBase] = true;
    }
  }
  // The first check ties each marked byte to the new image and each unmarked byte to the old ROM;
  // the second shows that no range marks a byte whose value did not change.
  for (size_t i = 0; i < rom.size(); i++) {
    ASSERT_EQ(rom[i], changed[i] ? newImage[i] : oldRom[i]) << "offset " << i;
    ASSERT_EQ(changed[i], rom[i] != oldRom[i]) << "offset " << i;
  }
  // The block runs cover exactly the changed bytes.
  UINT64 inBlocks = 0;
  // Block runs must be 4 KiB aligned; start FF901000h with end FF902FFFh gives offsets 0x901000
  // and 0x903000, and both are multiples of 0x1000.
  for (const json& run : report["changedBlocks"]) {
    EXPECT_EQ(0u, (run["start"].get<UINT64>() - kRomBase) % 0x1000) << run;
    EXPECT_EQ(0u, (run["end"].get<UINT64>() + 1 - kRomBase) % 0x1000) << run;
    inBlocks += run["changedBytes"].get<UINT64>();
  }
  // The sum of changedBytes over all runs must equal the number of changed bytes, so the runs
  // neither miss nor double-count a byte.
  EXPECT_EQ(inBlocks, UINT64(std::count(changed.begin(), changed.end(), true)));
  // The protected NV storage kept its old contents.
  EXPECT_TRUE(std::equal(rom.begin() + 0x700000, rom.begin() + 0x780000, oldRom.begin() + 0x700000));
  // Each written block was also verified.
  EXPECT_EQ(report["blocks"]["verified"], report["blocks"]["written"]);
  EXPECT_GT(report["blocks"]["reserved"].get<UINT32>(), 0u);
  // The count of calls under key 15 is expected to equal the number of written blocks.
  EXPECT_EQ(report["teluxCalls"]["15"], report["blocks"]["written"]);
  EXPECT_EQ(outcome.Out.find("Error"), std::string::npos) << outcome.Out;
  EXPECT_NE(outcome.Out.find("Update Progress: Completed"), std::string::npos) << outcome.Out;
  // The log path is reported as an absolute path inside the directory given as the usb volume.
  EXPECT_EQ(report["debugLog"], std::filesystem::absolute(Dir.Path("usb/Zephrun-Secure.Log")).string());
  EXPECT_TRUE(std::filesystem::exists(Dir.Path("usb/Zephrun-Secure.Log")));
}

// Pause=1 with no --keys means the package waits forever; updsim stops it and, unlike a failed
// update, writes neither the ROM nor the report.
TEST_F(UpdsimRunTest, UnansweredPauseStopsTheRunAndWritesNothing) {
  const Outcome outcome =
      Run(Legacy16mImage("2.00", 0x20), "[FlashComplete]\r\nPause=1\r\n", {"--volume", Dir.Path("usb")});

  EXPECT_EQ(outcome.Status, 1);
  // Standard error is matched exactly, so nothing else may be printed there.
  EXPECT_EQ(outcome.Err, "updsim: the package waits for a key and --keys has none left; the run stopped\n");
  const std::string prompt = "Press any key to continue...\n";
  ASSERT_GE(outcome.Out.size(), prompt.size());
  // The prompt has to be the last text shown, which proves the run ended at the wait.
  EXPECT_EQ(outcome.Out.substr(outcome.Out.size() - prompt.size()), prompt) << "the prompt is the last line shown";
  EXPECT_FALSE(parcelor_test::Exists(Dir.Path("out.bin")));
  EXPECT_FALSE(parcelor_test::Exists(Dir.Path("report.json")));
}

}  // namespace
}  // namespace updsim_test

namespace updsim_test {
namespace {

using nlohmann::json;
using parcelor_test::ScratchDir;

// updsim shell: updshell carrying the real engine (no BIOS image, no
// platform.ini of its own), its arguments after --.
class UpdsimShellRunTest : public testing::Test {
 protected:
  // The shell package is packed with the real engine and placed on the usb volume; usb/tools
  // serves as the current directory in the --cwd tests.
  void SetUp() override {
    Dir.Write("rom.bin", Legacy16mImage("1.00", 0x10));
    std::filesystem::create_directories(Dir.Path("usb/tools"));
    Dir.Write("usb/updshell.efi", testsupport::PackShell(testsupport::PackShellEngine()));
  }

  // The usb volume is always mounted; Options go before the package path, and everything after --
  // is the argument vector the shell package receives.
  Outcome Run(const std::vector<std::string>& Options, const std::vector<std::string>& Arguments,
              const std::string& Package = "usb/updshell.efi") {
    std::vector<std::string> args = {"shell", "--profile", ProfilePath("legacy-16m"), "--rom", Dir.Path("rom.bin"),
                                     "--out-rom", Dir.Path("out.bin"), "--report", Dir.Path("report.json"),
                                     "--volume", Dir.Path("usb")};
    args.insert(args.end(), Options.begin(), Options.end());
    args.push_back(Dir.Path(Package));
    args.push_back("--");
    args.insert(args.end(), Arguments.begin(), Arguments.end());
    return RunUpdsim(Dir, args);
  }

  // Throws if report.json is missing content or is not JSON, which fails the test.
  json Report() {
    const fixture::Bytes data = parcelor_test::ReadFile(Dir.Path("report.json"));
    return json::parse(data.begin(), data.end());
  }

  ScratchDir Dir;
};

// A query only shows information: the run succeeds, nothing is written, and no query file is
// named.
TEST_F(UpdsimShellRunTest, QueryShowsTheMapAndNamesItInTheReport) {
  const Outcome outcome = Run({}, {"-pr"});

  EXPECT_EQ(outcome.Status, 0) << outcome.Out << outcome.Err;
  EXPECT_NE(outcome.Out.find("External Region MAP"), std::string::npos) << outcome.Out;
  const json report = Report();
  EXPECT_EQ(report["launcherStatus"], "Success");
  EXPECT_EQ(report["query"], "-pr");
  EXPECT_TRUE(report["queryFile"].is_null());
  EXPECT_EQ(report["changedBlocks"], json::array());
}

TEST_F(UpdsimShellRunTest, SavedRomGoesToTheCurrentDirectory) {
  // The current directory uses the shell's mapping name in upper case, while the directory on disk
  // is usb/tools.
  const Outcome outcome = Run({"--cwd", "FS0:\\TOOLS"}, {"saved.bin", "-g"});

  EXPECT_EQ(outcome.Status, 0) << outcome.Out << outcome.Err;
  // lexically_normal makes this path compare equal to the string the report gives for queryFile.
  const std::string saved = std::filesystem::absolute(Dir.Path("usb/tools/saved.bin")).lexically_normal().string();
  const json report = Report();
  EXPECT_EQ(report["query"], "-g");
  EXPECT_EQ(report["queryFile"], json({{"path", saved}, {"exists", true}}));
  // -g saves the ROM as it was given, so the saved file is the 1.00 image.
  EXPECT_EQ(parcelor_test::ReadFile(saved), Legacy16mImage("1.00", 0x10));
}

TEST_F(UpdsimShellRunTest, UpdateFromAFileWritesTheRom) {
  // The shell flow takes only a newer version than the platform's 2.03.11.
  Dir.Write("usb/tools/NEW.BIN", Legacy16mImage("3.00", 0x20));

  // The lower-case path still reaches usb/tools, and NEW.BIN is taken from there.
  const Outcome outcome = Run({"--cwd", "fs0:\\tools"}, {"NEW.BIN", "-n"});

  ASSERT_EQ(outcome.Status, 0) << outcome.Out << outcome.Err;
  EXPECT_NE(outcome.Out.find("Update Progress: Completed"), std::string::npos) << outcome.Out;
  const json report = Report();
  EXPECT_TRUE(report["query"].is_null());
  EXPECT_TRUE(report["queryFile"].is_null());
  EXPECT_GT(report["blocks"]["written"].get<UINT32>(), 0u);
  // The update wrote blocks, so out.bin is no longer the 1.00 image.
  EXPECT_NE(parcelor_test::ReadFile(Dir.Path("out.bin")), Legacy16mImage("1.00", 0x10));
}

TEST_F(UpdsimShellRunTest, FailedUpdateExitsOne) {
  // No GONE.BIN exists on the volume, so the engine reports a missing file and the ROM stays as
  // given.
  const Outcome outcome = Run({}, {"GONE.BIN"});

  EXPECT_EQ(outcome.Status, 1) << outcome.Err;
  EXPECT_NE(outcome.Out.find("the FD file not found. (GONE.BIN)"), std::string::npos) << outcome.Out;
  EXPECT_EQ(Report()["launcherStatus"], "Unsupported");
  EXPECT_EQ(parcelor_test::ReadFile(Dir.Path("out.bin")), Legacy16mImage("1.00", 0x10));
}

// Each item the BIOS keeps, by type, with the CRC-32 of its bytes; the
// file goes in 64 KiB pieces and arrives whole.
TEST_F(UpdsimShellRunTest, ExtraDataIsListedByType) {
  // 0x50000 bytes make five 64 KiB pieces; i*31 changes every byte, and i>>12 shifts the pattern
  // every 4 KiB, so the pieces differ and a piece lost, repeated or swapped would change the CRC.
  fixture::Bytes logo(0x50000);
  for (size_t i = 0; i < logo.size(); i++) {
    logo[i] = UINT8(i * 31 + (i >> 12));
  }
  Dir.Write("usb/tools/LOGO.BIN", logo);

  // Type 9 comes as the value 0x1234 and type 4 as the file LOGO.BIN; the report lists them by
  // type, 4 before 9, although they were given the other way round.
  const Outcome outcome = Run({"--cwd", "fs0:\\tools"}, {"-edt9w:0x1234", "-edt4f:LOGO.BIN"});

  EXPECT_EQ(outcome.Status, 0) << outcome.Out << outcome.Err;
  EXPECT_NE(outcome.Out.find("Update Progress: Completed"), std::string::npos) << outcome.Out;
  // The expected bytes of 0x1234 are little-endian, two bytes long.
  const UINT8 word[] = {0x34, 0x12};
  const json report = Report();
  EXPECT_EQ(report["query"], "-edt");
  EXPECT_EQ(report["extraData"], json::array({{{"type", 4}, {"length", logo.size()},
                                                {"crc32", CalculateCrc32(logo.data(), logo.size())}},
                                               {{"type", 9}, {"length", 2}, {"crc32", CalculateCrc32(word, 2)}}}));
  EXPECT_EQ(report["teluxCalls"]["42"], 6);
  // Extra data leaves the ROM image unchanged.
  EXPECT_EQ(parcelor_test::ReadFile(Dir.Path("out.bin")), Legacy16mImage("1.00", 0x10));
}

TEST_F(UpdsimShellRunTest, BareUpdshellTakesTheEngineBesideIt) {
  // This updshell.efi is the product image with no engine packed in, so the engine has to come
  // from updengine.efi in the same directory.
  Dir.Write("usb/tools/updshell.efi", testsupport::ReadProductImage("updshell.efi"));
  Dir.Write("usb/tools/updengine.efi", testsupport::PackShellEngine());

  const Outcome outcome = Run({}, {"-pq"}, "usb/tools/updshell.efi");

  EXPECT_EQ(outcome.Status, 0) << outcome.Out << outcome.Err;
  EXPECT_EQ(Report()["query"], "-pq");
}

// A package made by `parcelor package` runs with no image file named: the
// ROM ends as after the same image named on the command line, and the
// package's option text (-n) decides the completion.
TEST_F(UpdsimShellRunTest, PackageBuiltByParcelorFlashesItsImage) {
  const fixture::Bytes image = Legacy16mImage("3.00", 0x20);
  Dir.Write("usb/NEW.BIN", image);
  // The first run gives the reference ROM: NEW.BIN named on the command line with -n.
  ASSERT_EQ(Run({}, {"NEW.BIN", "-n"}).Status, 0);
  const fixture::Bytes romFromFile = parcelor_test::ReadFile(Dir.Path("out.bin"));
  ASSERT_NE(romFromFile, Legacy16mImage("1.00", 0x10));

  Dir.Write("shell.efi", testsupport::PackShell(testsupport::PackShellEngine()));
  const std::string ini = "[Log_file]\r\nFlag=1\r\n";
  Dir.Write("platform.ini", fixture::Bytes(ini.begin(), ini.end()));
  std::ostringstream out;
  std::ostringstream err;
  // The package is written over usb/updshell.efi, the path Run uses by default, and maps the BIOS
  // name NEW.BIN to the file.
  ASSERT_EQ(parcelor::RunParcelor({"package", "--shell", Dir.Path("shell.efi"), "--bios",
                                   "NEW.BIN=" + Dir.Path("usb/NEW.BIN"), "--ini", Dir.Path("platform.ini"),
                                   "--options", "-n", "-o", Dir.Path("usb/updshell.efi")},
                                  out, err),
            parcelor::kExitSuccess)
      << err.str();
  // With NEW.BIN gone from the volume, the image can only come from inside the package.
  std::filesystem::remove(Dir.Path("usb/NEW.BIN"));

  // No arguments are passed, so the image and the -n option both come from the package.
  const Outcome outcome = Run({}, {});

  ASSERT_EQ(outcome.Status, 0) << outcome.Out << outcome.Err;
  EXPECT_NE(outcome.Out.find("Update Progress: Completed"), std::string::npos) << outcome.Out;
  EXPECT_EQ(parcelor_test::ReadFile(Dir.Path("out.bin")), romFromFile);
  const json report = Report();
  ASSERT_FALSE(report["completion"].empty()) << report.dump();
  // The last completion entry is expected to have action 0.
  EXPECT_EQ(report["completion"].back()["action"], 0) << report.dump();
  // The log exists because the packed ini sets Flag=1 under Log_file.
  EXPECT_TRUE(parcelor_test::Exists(Dir.Path("usb/Zephrun-Secure.Log")));
}

}  // namespace
}  // namespace updsim_test
