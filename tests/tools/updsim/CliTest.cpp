// updsim refusing what it is given: exit status 2, one line on standard
// error naming the problem, and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "UpdsimProcess.h"
#include "tests/support/ProductImages.h"

namespace updsim_test {
namespace {

using Args = std::vector<std::string>;
using parcelor_test::ScratchDir;

// 16 MiB matches the legacy-16m profile's ROM size, 16777216 bytes, which the RomSize case quotes.
constexpr size_t kRom16m = 16 * 1024 * 1024;

// rom.bin (16 MiB, erased), small.bin, pkg.efi (a real package), engine.efi,
// junk.efi, bad.json and a volume directory.
void WriteInputs(const ScratchDir& Dir) {
  // An erased ROM of all 0xFF bytes.
  Dir.Write("rom.bin", fixture::Bytes(kRom16m, 0xFF));
  // A ROM the profile's size check must refuse.
  Dir.Write("small.bin", fixture::Bytes(4096, 0xFF));
  // An engine carrying a 64 KiB payload, also wrapped into pkg.efi, so the launch cases get a real
  // package.
  const fixture::Bytes engine = testsupport::PackEngineWithBios(fixture::Bytes(0x10000, 0x5A));
  Dir.Write("engine.efi", engine);
  Dir.Write("pkg.efi", testsupport::PackLauncher(engine));
  // Bytes that do not parse as an image, for PackageIsJunk.
  Dir.Write("junk.efi", fixture::Bytes(2048, 0x4D));
  // The profile is otherwise small and complete, but carries the unknown top-level key "colour"
  // that ProfileKey expects named.
  const std::string bad = R"({"name": "bad", "flash": {"romSize": 4096, "blockMap": [{"count": 1, "blockSize": 4096}]}, "colour": 1})";
  Dir.Write("bad.json", fixture::Bytes(bad.begin(), bad.end()));
  // An empty regular file named vol, so --volume on it is not a directory.
  Dir.Write("vol", {});
  Dir.Write("shell.efi", testsupport::PackShell(testsupport::PackShellEngine()));
  // A product updshell image with no driver container, for ShellWithoutDriver.
  Dir.Write("bare.efi", testsupport::ReadProductImage("updshell.efi"));
  // Gives the shell cases a volume with a tools directory but no tools\old beneath it.
  std::filesystem::create_directories(Dir.Path("disk/tools"));
  // A profile over a base, both files of the scratch directory, one profile
  // over a folder, and a link to the ROM.
  std::filesystem::copy_file(ProfilePath("legacy-16m"), Dir.Path("legacy.json"));
  // Its base, legacy.json, sits beside it, which lets ReportIsTheProfileBase name the base file
  // through another path.
  const std::string top = R"({"base": "legacy.json", "name": "top"})";
  Dir.Write("top.json", fixture::Bytes(top.begin(), top.end()));
  // The base names the disk directory, which ProfileBaseIsAFolder expects refused.
  const std::string onFolder = R"({"base": "disk", "name": "on-folder"})";
  Dir.Write("on-folder.json", fixture::Bytes(onFolder.begin(), onFolder.end()));
  // A second path to the ROM, for the link cases and OutRomMayBeTheRomFile.
  std::filesystem::create_symlink(Dir.Path("rom.bin"), Dir.Path("rom-link.bin"));
}

// A launch of pkg.efi on the profile top.json (over legacy.json) with Extra.
Args OnTop(const ScratchDir& Dir, const Args& Extra) {
  // Extra comes before the package, which stays the last argument.
  Args args = {"launch", "--profile", Dir.Path("top.json"), "--rom", Dir.Path("rom.bin")};
  args.insert(args.end(), Extra.begin(), Extra.end());
  args.push_back(Dir.Path("pkg.efi"));
  return args;
}

Args Shell(const ScratchDir& Dir, const Args& Extra) {
  // No image is appended; callers put the shell image, and anything after "--", in Extra.
  Args args = {"shell", "--profile", ProfilePath("legacy-16m"), "--rom", Dir.Path("rom.bin")};
  args.insert(args.end(), Extra.begin(), Extra.end());
  return args;
}

struct RefusalCase {
  const char* Name;
  std::function<Args(const ScratchDir&)> Arguments;
  const char* Message;  // what the stderr line holds
};

Args Valid(const ScratchDir& Dir, const Args& Extra = {}) {
  // Both outputs lie in the scratch directory, so a run that wrote either would change
  // dir.Names().
  Args args = {"launch", "--profile", ProfilePath("legacy-16m"), "--rom", Dir.Path("rom.bin"), "--out-rom",
               Dir.Path("out.bin"), "--report", Dir.Path("report.json")};
  args.insert(args.end(), Extra.begin(), Extra.end());
  return args;
}

// Each case expects updsim to stop before running anything. MissingValue puts --keys last so
// nothing follows it. EmptyValue uses the --rom= form with nothing after the sign. CwdOfNoVolume
// has one --volume, so only fs0: exists.
const RefusalCase kRefusals[] = {
    {"NoCommand", [](const ScratchDir&) { return Args{}; }, "updsim: missing command (launch or shell)"},
    {"UnknownCommand", [](const ScratchDir&) { return Args{"flash"}; }, "updsim: unknown command flash"},
    {"UnknownOption", [](const ScratchDir& d) { return Valid(d, {"--colour", "x", d.Path("pkg.efi")}); },
     "updsim: unknown option --colour"},
    {"MissingValue", [](const ScratchDir& d) { return Valid(d, {d.Path("pkg.efi"), "--keys"}); },
     "updsim: --keys needs a value"},
    {"EmptyValue", [](const ScratchDir& d) { return Valid(d, {"--rom=", d.Path("pkg.efi")}); },
     "updsim: --rom needs a value"},
    {"MissingPackage", [](const ScratchDir& d) { return Valid(d); }, "updsim: missing PACKAGE.efi"},
    {"MissingProfile",
     [](const ScratchDir& d) { return Args{"launch", "--rom", d.Path("rom.bin"), d.Path("pkg.efi")}; },
     "updsim: missing --profile"},
    {"SecondPackage", [](const ScratchDir& d) { return Valid(d, {d.Path("pkg.efi"), "other.efi"}); },
     "updsim: unexpected argument other.efi"},
    {"VolumeKind", [](const ScratchDir& d) { return Valid(d, {"--volume", d.Path("") + ",floppy", d.Path("pkg.efi")}); },
     "the kind 'floppy' is none of usb, sata, emmc, hdd"},
    {"KeyEscape", [](const ScratchDir& d) { return Valid(d, {"--keys", "y\\q", d.Path("pkg.efi")}); },
     "updsim: --keys: unknown escape at character 2"},
    {"ProfileKey",
     [](const ScratchDir& d) {
       // bad.json has a valid shape but the unknown key, so the refusal names that key.
       return Args{"launch", "--profile", d.Path("bad.json"), "--rom", d.Path("rom.bin"), d.Path("pkg.efi")};
     },
     "colour"},
    {"ProfileMissing",
     [](const ScratchDir& d) {
       // none.json is never written.
       return Args{"launch", "--profile", d.Path("none.json"), "--rom", d.Path("rom.bin"), d.Path("pkg.efi")};
     },
     "none.json"},
    {"RomSize",
     [](const ScratchDir& d) {
       // small.bin has 4096 bytes against the profile's 16777216.
       return Args{"launch", "--profile", ProfilePath("legacy-16m"), "--rom", d.Path("small.bin"), d.Path("pkg.efi")};
     },
     "small.bin: 4096 bytes, but the profile's ROM has 16777216"},
    {"RomMissing",
     [](const ScratchDir& d) {
       // gone.bin is never written, so the refusal names it.
       return Args{"launch", "--profile", ProfilePath("legacy-16m"), "--rom", d.Path("gone.bin"), d.Path("pkg.efi")};
     },
     "gone.bin"},
    {"PackageMissing", [](const ScratchDir& d) { return Valid(d, {d.Path("gone.efi")}); }, "gone.efi"},
    {"PackageIsEngine", [](const ScratchDir& d) { return Valid(d, {d.Path("engine.efi")}); },
     "engine.efi: not a launcher image (not a UEFI application)"},
    {"PackageIsJunk", [](const ScratchDir& d) { return Valid(d, {d.Path("junk.efi")}); },
     "junk.efi: not a launcher image ("},
    {"VolumeNotDirectory", [](const ScratchDir& d) { return Valid(d, {"--volume", d.Path("vol"), d.Path("pkg.efi")}); },
     "vol: --volume is not a directory"},
    {"ShellGivenALauncher", [](const ScratchDir& d) { return Shell(d, {d.Path("pkg.efi")}); },
     "pkg.efi: not an updshell image (not updshell)"},
    {"LaunchGivenAShell", [](const ScratchDir& d) { return Valid(d, {d.Path("shell.efi")}); },
     "shell.efi: not a launcher image (not updlaunch)"},
    {"ShellWithoutDriver",
     [](const ScratchDir& d) { return Shell(d, {"--volume", d.Path("disk"), d.Path("bare.efi"), "--", "-pr"}); },
     "bare.efi: carries no $_KORVAN_DRV_IMG container, and no updengine.efi lies beside it on the first --volume"},
    {"CwdOfNoVolume",
     [](const ScratchDir& d) { return Shell(d, {"--volume", d.Path("disk"), "--cwd", "fs1:\\", d.Path("shell.efi")}); },
     "updsim: --cwd fs1:\\: names no volume (fs0: to fs0:)"},
    {"CwdWithoutMapping", [](const ScratchDir& d) { return Shell(d, {"--cwd", "tools", d.Path("shell.efi")}); },
     "updsim: --cwd tools: names no volume"},
    {"CwdMissingDirectory",
     [](const ScratchDir& d) {
       // disk has tools but no tools\old.
       return Shell(d, {"--volume", d.Path("disk"), "--cwd", "fs0:\\tools\\old", d.Path("shell.efi")});
     },
     "--cwd fs0:\\tools\\old: no such directory on"},
    {"ProfileIsAFolder",
     [](const ScratchDir& d) {
       // The profile path is the disk directory itself.
       return Args{"launch", "--profile", d.Path("disk"), "--rom", d.Path("rom.bin"), d.Path("pkg.efi")};
     },
     "disk: not a regular file"},
    {"ProfileBaseIsAFolder",
     [](const ScratchDir& d) {
       // The file is regular, but the base it names is the disk directory.
       return Args{"launch", "--profile", d.Path("on-folder.json"), "--rom", d.Path("rom.bin"), d.Path("pkg.efi")};
     },
     "disk: not a regular file"},
    {"ReportIsTheRom", [](const ScratchDir& d) { return OnTop(d, {"--report", d.Path("rom.bin")}); },
     "rom.bin: --report would overwrite the --rom file"},
    {"ReportIsALinkToTheRom", [](const ScratchDir& d) { return OnTop(d, {"--report", d.Path("rom-link.bin")}); },
     "rom-link.bin: --report would overwrite the --rom file"},
    {"OutRomIsThePackage", [](const ScratchDir& d) { return OnTop(d, {"--out-rom", d.Path("pkg.efi")}); },
     "pkg.efi: --out-rom would overwrite the PACKAGE.efi file"},
    {"OutRomIsTheProfile", [](const ScratchDir& d) { return OnTop(d, {"--out-rom", d.Path("top.json")}); },
     "top.json: --out-rom would overwrite the --profile file"},
    {"ReportIsTheProfileBase",
     [](const ScratchDir& d) { return OnTop(d, {"--report", d.Path("disk/../legacy.json")}); },
     "legacy.json: --report would overwrite the --profile base file"},
    {"OutputsOnOnePath",
     [](const ScratchDir& d) {
       // disk/../out.bin reaches out.bin by another path, so the check compares where the paths
       // lead, not their spelling.
       return OnTop(d, {"--out-rom", d.Path("out.bin"), "--report", d.Path("disk/../out.bin")});
     },
     "out.bin: --out-rom and --report name one file"},
    {"MapIsTheReport",
     [](const ScratchDir& d) { return OnTop(d, {"--report", d.Path("out.json"), "--map", d.Path("out.json")}); },
     "out.json: --report and --map name one file"},
    {"MapIsTheRom", [](const ScratchDir& d) { return OnTop(d, {"--map", d.Path("rom.bin")}); },
     "rom.bin: --map would overwrite the --rom file"},
    {"ReportFolderMissing",
     [](const ScratchDir& d) {
       // The report's folder does not exist, so the run must stop before writing.
       return Args{"launch", "--profile", ProfilePath("legacy-16m"), "--rom", d.Path("rom.bin"), "--report",
                   d.Path("no/such/report.json"), d.Path("pkg.efi")};
     },
     "the folder for --report does not exist"},
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, ExitsTwoWithOneLineAndWritesNothing) {
  ScratchDir dir;
  WriteInputs(dir);
  // Every name in the scratch directory before the run, compared after it to catch any file
  // created.
  const std::vector<std::string> before = dir.Names();

  const Outcome outcome = RunUpdsim(dir, GetParam().Arguments(dir));

  EXPECT_EQ(outcome.Status, 2);
  EXPECT_NE(outcome.Err.find(GetParam().Message), std::string::npos) << outcome.Err;
  // rfind from position 0 tests that the output starts with "updsim: ".
  EXPECT_EQ(outcome.Err.rfind("updsim: ", 0), 0u) << outcome.Err;
  // Stops here on empty output, before the next line computes size() - 1.
  ASSERT_FALSE(outcome.Err.empty());
  // The only newline is the last character, so standard error holds exactly one line.
  EXPECT_EQ(outcome.Err.find('\n'), outcome.Err.size() - 1) << "one line: " << outcome.Err;
  EXPECT_EQ(outcome.Out, "");
  EXPECT_EQ(dir.Names(), before) << "no out-rom, no report, no temporary file";
}

INSTANTIATE_TEST_SUITE_P(Updsim, RefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace updsim_test

namespace updsim_test {
namespace {

// The one output that may be an input: --out-rom over the --rom file, here
// through a link, gets the ROM after the run (the package fails, so the
// ROM is as before) together with the report.
TEST(UpdsimOutputs, OutRomMayBeTheRomFile) {
  // --out-rom names the ROM through rom-link.bin, which is the one overlap of input and output the
  // checks allow.
  ScratchDir dir;
  WriteInputs(dir);
  const Outcome outcome =
      RunUpdsim(dir, OnTop(dir, {"--out-rom", dir.Path("rom-link.bin"), "--report", dir.Path("report.json")}));
  // Status 1 is the run's failure, not the argument refusal that gives 2.
  EXPECT_EQ(outcome.Status, 1) << outcome.Err;
  // The file behind the link still holds the erased ROM, as the failed package changed nothing.
  EXPECT_EQ(parcelor_test::ReadFile(dir.Path("rom-link.bin")), fixture::Bytes(kRom16m, 0xFF));
  EXPECT_TRUE(parcelor_test::Exists(dir.Path("report.json")));
}

}  // namespace
}  // namespace updsim_test
