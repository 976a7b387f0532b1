// parcelor package, list and extract on shell packages: what the sections
// hold, what is refused (and that nothing is written then), and reading
// them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "Scratch.h"
#include "TestImage.h"
#include "tools/parcelor/Cli.h"
#include "tools/parcelor/Package.h"
#include "tools/parcelor/ShellPackage.h"
#include "tools/parcelor/ShellPackageFormat.h"

namespace parcelor_test {
namespace {

using fixture::Bytes;
using Args = std::vector<std::string>;

// The exit status of one command and everything it wrote to each stream.
struct Result {
  int Status;
  std::string Out;
  std::string Err;
};

// Runs the command line in-process, with string streams in place of stdout and stderr.
Result Parcelor(const Args& Arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = parcelor::RunParcelor(Arguments, out, err);
  return {status, out.str(), err.str()};
}

// Appends Second to a copy of First, so a case can extend Base() with extra options.
Args operator+(Args First, const Args& Second) {
  First.insert(First.end(), Second.begin(), Second.end());
  return First;
}

Bytes Text(const std::string& Value) { return Bytes(Value.begin(), Value.end()); }

// shell.efi (a small application carrying a small engine), two images,
// platform.ini and a tool.
class PackageCommand : public testing::Test {
 public:
  // The engine is packed from its image alone, then wrapped into shell.efi. Shell keeps those
  // bytes so tests can check that a package starts with them. a.fd and b.fd differ in size and
  // fill byte, so a swapped image shows up.
  void SetUp() override {
    ImageShape app;
    app.Subsystem = EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;
    Bytes engine;
    Bytes shell;
    std::string error;
    parcelor::EngineInputs inputs;
    inputs.Engine = {"engine.efi", MakeImage()};
    ASSERT_TRUE(parcelor::PackEngine(inputs, &engine, &error)) << error;
    ASSERT_TRUE(parcelor::PackShell({"shell.efi", MakeImage(app)}, {"engine.efi", engine}, &shell, &error)) << error;
    Shell = shell;
    Dir.Write("shell.efi", shell);
    Dir.Write("a.fd", Bytes(3000, 0xA1));
    Dir.Write("b.fd", Bytes(500, 0xB2));
    Dir.Write("platform.ini", Text(kIni));
    Dir.Write("tool.efi", Text("tool"));
  }

  // The smallest valid package command: the shell, one image named BIOS1.FD, and out.efi as
  // output.
  Args Base() const {
    return {"package", "--shell", Dir.Path("shell.efi"), "--bios", "BIOS1.FD=" + Dir.Path("a.fd"),
            "-o", Dir.Path("out.efi")};
  }
  Bytes Output() const { return ReadFile(Dir.Path("out.efi")); }

  // CRLF line ends and a leading '[', whose rotated form is checked below.
  static constexpr const char* kIni = "[Log_file]\r\nFlag=1\r\n";
  ScratchDir Dir;
  Bytes Shell;
};

TEST_F(PackageCommand, WritesEverySectionTheDriverReads) {
  const Result run = Parcelor(Base() + Args{"--bios", "bios2.fd=" + Dir.Path("b.fd"), "--ini", Dir.Path("platform.ini"),
                                         "--options", "-n -bios", "--permit", "-n -bios -all", "--resource",
                                         "FwUpdLcl.efi=" + Dir.Path("tool.efi")});
  ASSERT_EQ(run.Status, parcelor::kExitSuccess) << run.Err;
  const Bytes out = Output();

  // The shell's bytes come first, unchanged.
  ASSERT_GT(out.size(), Shell.size());
  EXPECT_TRUE(std::equal(Shell.begin(), Shell.end(), out.begin()));
  // PackageStart reports where package data begins, which is right after the shell's own bytes.
  EXPECT_EQ(parcelor::PackageStart(out.data(), out.size()), Shell.size());

  const auto sections = parcelor::ScanPackageSections(out.data(), out.size());
  // Five sections: the main image, the image list, the second image, the resource and the INI
  // text.
  ASSERT_EQ(sections.size(), 5u);
  // Records a failure and returns a default section when a kind is missing, so the remaining
  // checks still run.
  auto find = [&](const std::string& Kind) {
    for (const auto& s : sections) {
      if (s.Kind == Kind) return s;
    }
    ADD_FAILURE() << Kind;
    return parcelor::PackageSection{};
  };
  const auto rom = find("$ROM_PACK");
  EXPECT_EQ(rom.Offset, Shell.size());
  EXPECT_EQ(Bytes(out.begin() + rom.DataOffset, out.begin() + rom.DataOffset + rom.Size), Bytes(3000, 0xA1));
  // The options text is read as a zero-terminated string 17 bytes into the $ROM_PACK header, and
  // the permit text 66 bytes in.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[rom.Offset + 17])), "-n -bios");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[rom.Offset + 66])), "-n -bios -all");
  const auto ext = find("$EXT_PACK");
  // For $EXT_PACK, Size holds the image count (two --bios images here), and the name is the first
  // image's.
  EXPECT_EQ(ext.Size, 2u);
  EXPECT_EQ(ext.Name, "BIOS1.FD");
  // The first image after the main one carries the number 01 in its header.
  const auto second = find("$ROM_P01_");
  EXPECT_EQ(second.Name, "bios2.fd");
  EXPECT_EQ(Bytes(out.begin() + second.DataOffset, out.begin() + second.DataOffset + second.Size), Bytes(500, 0xB2));
  const auto resource = find("$EXT_RESRC");
  EXPECT_EQ(resource.Name, "FwUpdLcl.efi");
  // A resource header holds the check word 0x55AA 10 bytes in; list skips resources without it, as
  // a later test shows.
  EXPECT_EQ(fixture::Get16(&out[resource.Offset + 10]), 0x55AA);
  // Every header precedes the packed data.
  for (const auto& s : sections) {
    // Every header sits before the main image's data.
    EXPECT_LT(s.Offset, rom.DataOffset) << s.Kind;
  }

  // The INI data is stored rotated and reads back as given.
  const auto ini = find("$INI_PACK");
  EXPECT_NE(Bytes(out.begin() + ini.DataOffset, out.begin() + ini.DataOffset + ini.Size), Text(kIni));
  // '[' is 0x5B, and rotating it left by three bits gives 0xDA, so the stored bytes differ from
  // the text. PackageIniText rotates them back.
  EXPECT_EQ(out[ini.DataOffset], parcelor::ScrambleIniByte('['));
  EXPECT_EQ(parcelor::PackageIniText(out.data(), out.size()), Text(kIni));
}

// The further images' headers are taken from one pass over the file: the
// first of each number below the count, wherever it lies, and nothing that
// only starts like one.
TEST(ImageHeaders, TheFirstOfEachNumberBelowTheCountIsRead) {
  Bytes file(2048, 0);
  auto put = [&](size_t Offset, const std::string& Text) {
    std::copy(Text.begin(), Text.end(), file.begin() + Offset);
  };
  put(0, "$EXT_PACK");
  // The count byte sits 13 bytes into the $EXT_PACK header. A count of 4 makes the numbers 01 to
  // 03 valid.
  file[13] = 4;  // the first image and three more
  put(14, "A.FD");
  put(300, "$ROM_P03_");
  put(317, "three");
  put(600, "$ROM_P01_");
  put(617, "one");
  put(900, "$ROM_P01_");  // a second header 01: the first one counts
  put(917, "later");
  // A header whose number is not two digits is no header.
  put(1200, "$ROM_P1x_");
  put(1300, "$ROM_P04_");  // beyond the count
  // The first "$ROM_P" only starts like a header. The real one begins six bytes later at 1506, and
  // its name 17 bytes in, at 1523.
  put(1500, "$ROM_P$ROM_P02_");
  put(1523, "two");

  std::vector<std::pair<std::string, size_t>> images;
  for (const auto& s : parcelor::ScanPackageSections(file.data(), file.size())) {
    // Only numbered image headers are collected; $EXT_PACK and the rest are ignored.
    if (s.Kind.rfind("$ROM_P0", 0) == 0) {
      EXPECT_TRUE(s.Problem.empty()) << s.Kind << ": " << s.Problem;
      images.emplace_back(s.Kind + " " + s.Name, s.Offset);
    }
  }
  // Results come in number order, not file order: 03 lies first in the file, at 300, yet comes
  // last.
  const std::vector<std::pair<std::string, size_t>> expected = {
      {"$ROM_P01_ one", 600}, {"$ROM_P02_ two", 1506}, {"$ROM_P03_ three", 300}};
  EXPECT_EQ(images, expected);
}

TEST(IniScrambling, RotatesEveryByteAndBack) {
  for (int b = 0; b < 256; b++) {
    const uint8_t byte = static_cast<uint8_t>(b);
    // 0x5B, for example, becomes 0xDA. Restoring must undo the rotation for all 256 values.
    EXPECT_EQ(parcelor::ScrambleIniByte(byte), static_cast<uint8_t>((byte << 3) | (byte >> 5)));
    EXPECT_EQ(parcelor::RestoreIniByte(parcelor::ScrambleIniByte(byte)), byte);
  }
}

// Arguments builds the command line from the fixture, so every path points into that test's
// directory. Status is the exit code expected.
struct Refusal {
  const char* Name;
  std::function<Args(const PackageCommand&)> Arguments;
  int Status;
  const char* Message;
};

// Inherits PackageCommand, so SetUp writes the same input files for every refusal.
class PackageRefuses : public PackageCommand, public testing::WithParamInterface<Refusal> {};

TEST_P(PackageRefuses, WithAMessageAndNoOutput) {
  const Result run = Parcelor(GetParam().Arguments(*this));
  EXPECT_EQ(run.Status, GetParam().Status);
  EXPECT_NE(run.Err.find(GetParam().Message), std::string::npos) << run.Err;
  // A refused command must not create the output file at all.
  EXPECT_FALSE(Exists(Dir.Path("out.efi")));
}

std::string Repeat(char C, size_t N) { return std::string(N, C); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageRefuses,
    testing::Values(
        Refusal{"NoImage",
                [](const PackageCommand& t) { return Args{"package", "--shell", t.Dir.Path("shell.efi"), "-o", t.Dir.Path("out.efi")}; },
                parcelor::kExitUsage, "missing --bios"},
        Refusal{"ImageNameTooLong",
                [](const PackageCommand& t) {
                  // A 64-character image name, one past the 63 that fit.
                  return Args{"package", "--shell", t.Dir.Path("shell.efi"), "--bios", Repeat('x', 64) + "=" + t.Dir.Path("a.fd"), "-o", t.Dir.Path("out.efi")};
                },
                parcelor::kExitFailure, "has 64 characters; at most 63 fit"},
        Refusal{"ResourceNameTooLong",
                [](const PackageCommand& t) { return t.Base() + Args{"--resource", Repeat('r', 48) + "=" + t.Dir.Path("tool.efi")}; },
                parcelor::kExitFailure, "has 48 characters; at most 47 fit"},
        Refusal{"OptionTextTooLong",
                [](const PackageCommand& t) { return t.Base() + Args{"--options", Repeat('o', 49)}; },
                parcelor::kExitFailure, "--options text has 49 characters; at most 48 fit"},
        Refusal{"PermitTextTooLong",
                [](const PackageCommand& t) { return t.Base() + Args{"--permit", Repeat('p', 256)}; },
                parcelor::kExitFailure, "--permit text has 256 characters; at most 255 fit"},
        Refusal{"TooManyImages",
                [](const PackageCommand& t) {
                  Args args = {"package", "--shell", t.Dir.Path("shell.efi"), "-o", t.Dir.Path("out.efi")};
                  // 101 images, one past the limit of 100, all read from b.fd under distinct
                  // names.
                  for (int i = 0; i < 101; i++) {
                    args.push_back("--bios");
                    args.push_back("i" + std::to_string(i) + "=" + t.Dir.Path("b.fd"));
                  }
                  return args;
                },
                parcelor::kExitFailure, "101 BIOS images; a package holds at most 100"},
        Refusal{"MissingFile",
                [](const PackageCommand& t) { return t.Base() + Args{"--bios", "x.fd=" + t.Dir.Path("gone.fd")}; },
                parcelor::kExitFailure, "gone.fd: cannot open"},
        Refusal{"NameWithAPath",
                [](const PackageCommand& t) { return t.Base() + Args{"--bios", "..\\x.fd=" + t.Dir.Path("b.fd")}; },
                parcelor::kExitFailure, "is not a plain file name"},
        Refusal{"NamesDifferingInCase",
                [](const PackageCommand& t) { return t.Base() + Args{"--bios", "bios1.fd=" + t.Dir.Path("b.fd")}; },
                parcelor::kExitFailure, "is given twice"},
        Refusal{"NotNameEqualsFile",
                [](const PackageCommand& t) { return t.Base() + Args{"--resource", t.Dir.Path("tool.efi")}; },
                parcelor::kExitFailure, "--resource takes NAME=FILE"},
        Refusal{"ShellWithoutEngine",
                [](const PackageCommand& t) {
                  ImageShape app;
                  app.Subsystem = EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;
                  // Overwrites the fixture's shell with a plain application that carries no
                  // engine. Write is const, so the const fixture allows this.
                  t.Dir.Write("shell.efi", MakeImage(app));
                  return t.Base();
                },
                parcelor::kExitFailure, "carries no $_KORVAN_DRV_IMG container"},
        Refusal{"OutputIsAnInput",
                [](const PackageCommand& t) {
                  // -o names a.fd, the BIOS input, and this is refused as a usage error.
                  return Args{"package", "--shell", t.Dir.Path("shell.efi"), "--bios", "A=" + t.Dir.Path("a.fd"), "-o",
                              t.Dir.Path("a.fd")};
                },
                parcelor::kExitUsage, "is the input"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.Name; });

TEST_F(PackageCommand, RefusesAShellThatIsAlreadyAPackage) {
  ASSERT_EQ(Parcelor(Base()).Status, parcelor::kExitSuccess);
  // The package written by the first run is given as the shell.
  const Result run = Parcelor({"package", "--shell", Dir.Path("out.efi"), "--bios", "X=" + Dir.Path("a.fd"), "-o",
                            Dir.Path("again.efi")});
  EXPECT_EQ(run.Status, parcelor::kExitFailure);
  EXPECT_NE(run.Err.find("already holds package sections"), std::string::npos) << run.Err;
  EXPECT_FALSE(Exists(Dir.Path("again.efi")));
}

TEST_F(PackageCommand, ListShowsTheSectionsInFileOrder) {
  ASSERT_EQ(Parcelor(Base() + Args{"--resource", "ME.bin=" + Dir.Path("b.fd")}).Status, parcelor::kExitSuccess);
  const Result run = Parcelor({"list", Dir.Path("out.efi")});
  EXPECT_EQ(run.Status, parcelor::kExitSuccess) << run.Err;
  // Lines are matched exactly, column spacing included, and their positions are compared to show
  // file order.
  const size_t rom = run.Out.find("$ROM_PACK   size 3000  name BIOS1.FD\n");
  const size_t ext = run.Out.find("$EXT_PACK   images 1  name BIOS1.FD\n");
  const size_t resource = run.Out.find("$EXT_RESRC  size 500  name ME.bin\n");
  EXPECT_NE(run.Out.find("$_KORVAN_DRV_IMG"), std::string::npos) << run.Out;
  ASSERT_NE(rom, std::string::npos) << run.Out;
  ASSERT_NE(ext, std::string::npos) << run.Out;
  ASSERT_NE(resource, std::string::npos) << run.Out;
  EXPECT_LT(rom, ext);
  EXPECT_LT(ext, resource);
}

TEST_F(PackageCommand, ListFlagsSectionsThatDoNotFitAndSkippedResources) {
  ASSERT_EQ(Parcelor(Base() + Args{"--resource", "ME.bin=" + Dir.Path("b.fd")}).Status, parcelor::kExitSuccess);
  Bytes out = Output();
  const auto sections = parcelor::ScanPackageSections(out.data(), out.size());
  for (const auto& s : sections) {
    // Sets the $ROM_PACK size, 13 bytes into its header, large enough to run past the end of the
    // file, and byte-swaps the resource check word.
    if (s.Kind == "$ROM_PACK") fixture::Put32(out, s.Offset + 13, 0x7FFFFFFF);
    if (s.Kind == "$EXT_RESRC") fixture::Put16(out, s.Offset + 10, 0xAA55);
  }
  Dir.Write("bad.efi", out);

  const Result run = Parcelor({"list", Dir.Path("bad.efi")});

  // Either problem makes list exit with failure, while it still prints every section.
  EXPECT_EQ(run.Status, parcelor::kExitFailure);
  EXPECT_NE(run.Out.find("$ROM_PACK   size 2147483647  name BIOS1.FD  DOES NOT FIT: its data runs past the end of the file"),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("$EXT_RESRC  size 0  SKIPPED: check word is not 0x55AA"), std::string::npos) << run.Out;
}

TEST_F(PackageCommand, ExtractTakesOutAnImageOrAResourceByName) {
  ASSERT_EQ(Parcelor(Base() + Args{"--bios", "Two.fd=" + Dir.Path("b.fd"), "--resource",
                                   "FwUpdLcl.efi=" + Dir.Path("tool.efi")})
                .Status,
            parcelor::kExitSuccess);

  // Names match regardless of case: "two.FD" finds the image packed as Two.fd, and "fwupdlcl.EFI"
  // finds the resource.
  EXPECT_EQ(Parcelor({"extract", Dir.Path("out.efi"), "image:two.FD", Dir.Path("two")}).Status, 0);
  EXPECT_EQ(ReadFile(Dir.Path("two")), Bytes(500, 0xB2));
  EXPECT_EQ(Parcelor({"extract", Dir.Path("out.efi"), "image:BIOS1.FD", Dir.Path("one")}).Status, 0);
  EXPECT_EQ(ReadFile(Dir.Path("one")), Bytes(3000, 0xA1));
  EXPECT_EQ(Parcelor({"extract", Dir.Path("out.efi"), "resource:fwupdlcl.EFI", Dir.Path("tool")}).Status, 0);
  EXPECT_EQ(ReadFile(Dir.Path("tool")), Text("tool"));

  // Two.fd exists only as an image, so asking for it as a resource fails. The kind prefix chooses
  // which sections are searched.
  const Result missing = Parcelor({"extract", Dir.Path("out.efi"), "resource:Two.fd", Dir.Path("none")});
  EXPECT_EQ(missing.Status, parcelor::kExitFailure);
  EXPECT_NE(missing.Err.find("no packed resource named Two.fd"), std::string::npos) << missing.Err;
  EXPECT_FALSE(Exists(Dir.Path("none")));
}

}  // namespace
}  // namespace parcelor_test
