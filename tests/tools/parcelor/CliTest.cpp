// Runs the parcelor binary as a user would and checks what the user sees:
// exit status, messages and the files left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "Scratch.h"
#include "TestImage.h"
#include "tools/fixture/Container.h"
#include "tools/parcelor/Tags.h"

namespace parcelor_test {
namespace {

using fixture::Bytes;
using Args = std::vector<std::string>;

// Status holds the command's exit code, or -1 when it did not exit normally, for example when a
// signal killed it.
struct Outcome {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Wraps Text in single quotes for the shell. Each quote inside closes the quoting, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'.
std::string Quote(const std::string& Text) {
  std::string Quoted = "'";
  for (const char C : Text) {
    Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
  }
  return Quoted + "'";
}

// Removes the capture file after reading it, so the scratch directory lists the same names as
// before the run.
std::string TakeText(const std::string& Path) {
  const Bytes Data = ReadFile(Path);
  std::remove(Path.c_str());
  return std::string(Data.begin(), Data.end());
}

// The captured streams live beside the scratch directory, not in it.
Outcome Parcelor(const ScratchDir& Dir, const Args& Arguments) {
  // The command runs from the scratch directory, so relative arguments such as out.efi resolve
  // inside it. Every part is quoted, so spaces and quotes pass through unchanged.
  std::string Command = "cd " + Quote(Dir.Path("")) + " && " + Quote(PARCELOR_BINARY);
  for (const std::string& Argument : Arguments) {
    Command += " " + Quote(Argument);
  }
  const std::string Out = Dir.Path("") + "..stdout";
  const std::string Err = Dir.Path("") + "..stderr";
  Command += " >" + Quote(Out) + " 2>" + Quote(Err);
  const int Raw = std::system(Command.c_str());
  Outcome Result;
  // A run ended by a signal gets -1, which matches no expected status.
  Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  Result.Out = TakeText(Out);
  Result.Err = TakeText(Err);
  return Result;
}

// Appends Second after First. The left side is taken by value and returned.
Args operator+(Args First, const Args& Second) {
  First.insert(First.end(), Second.begin(), Second.end());
  return First;
}

Bytes Text(const std::string& Value) { return Bytes(Value.begin(), Value.end()); }

// engine.efi, launcher.efi, bios.bin and platform.ini.
void WriteInputs(const ScratchDir& Dir) {
  // Only the launcher is made an EFI application. The engine keeps MakeImage's default shape.
  ImageShape Launcher;
  Launcher.Subsystem = EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;
  Dir.Write("engine.efi", MakeImage());
  Dir.Write("launcher.efi", MakeImage(Launcher));
  Dir.Write("bios.bin", Bytes(1000, 0xB1));
  Dir.Write("platform.ini", Text("[Main]\n"));
}

// The last two arguments are -o and its value, which MissingOutput drops by cutting two from the
// end.
const Args kPackEngine = {"engine", "--engine",     "engine.efi", "--bios", "bios.bin",
                          "--ini",  "platform.ini", "-o",         "out.efi"};

// Replaces every argument equal to From as a whole. Replacing engine.efi therefore leaves the
// engine command and --engine alone.
Args Replace(Args Arguments, const std::string& From, const std::string& To) {
  for (std::string& Argument : Arguments) {
    if (Argument == From) {
      Argument = To;
    }
  }
  return Arguments;
}

// Reads engine.efi, lets Damage change the bytes in place, and writes them back under the same
// name.
void DamageEngine(const ScratchDir& Dir, const std::function<void(Bytes&)>& Damage) {
  Bytes Engine = ReadFile(Dir.Path("engine.efi"));
  Damage(Engine);
  Dir.Write("engine.efi", Engine);
}

// Prepare runs after the common inputs are written. Status is the expected exit code, and each
// entry of Messages must appear somewhere on stderr.
struct BadRun {
  const char* Name;
  std::function<void(const ScratchDir&)> Prepare;
  Args Arguments;
  int Status;
  std::vector<std::string> Messages;  // each on stderr
};

// Lets gtest print a case by its name rather than by its raw fields.
void PrintTo(const BadRun& Case, std::ostream* Out) { *Out << Case.Name; }

class CliRefuses : public testing::TestWithParam<BadRun> {};

TEST_P(CliRefuses, WithAStatusAMessageAndNoOutput) {
  const ScratchDir Dir;
  WriteInputs(Dir);
  GetParam().Prepare(Dir);
  // Names are taken after Prepare, so anything the run adds shows as a difference, whether an
  // output or a leftover temporary file.
  const std::vector<std::string> Before = Dir.Names();
  const Outcome Result = Parcelor(Dir, GetParam().Arguments);
  EXPECT_EQ(Result.Status, GetParam().Status) << Result.Err;
  for (const std::string& Message : GetParam().Messages) {
    EXPECT_NE(Result.Err.find(Message), std::string::npos) << Result.Err;
  }
  EXPECT_EQ(Dir.Names(), Before);
}

void Nothing(const ScratchDir&) {}

// In these cases usage mistakes exit with 2 and bad or missing inputs with 1. Each case's Name
// becomes the test name, so the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliRefuses,
    testing::Values(
        BadRun{"MissingInput",
               Nothing,
               Replace(kPackEngine, "bios.bin", "nope.bin"),
               1,
               {"parcelor: nope.bin: cannot open"}},
        BadRun{"EmptyBios",
               [](const ScratchDir& D) { D.Write("bios.bin", {}); },
               kPackEngine,
               1,
               {"bios.bin: the BIOS image is empty"}},
        BadRun{"OutputDirectoryMissing",
               Nothing,
               Replace(kPackEngine, "out.efi", "missing/out.efi"),
               1,
               {"missing/out.efi: cannot create a temporary file"}},
        BadRun{"MissingOutput",
               Nothing,
               Args(kPackEngine.begin(), kPackEngine.end() - 2),
               2,
               {"parcelor engine: missing --output", "usage:"}},
        BadRun{
            "UnknownOption", Nothing, Replace(kPackEngine, "--bios", "--bois"), 2, {"unknown option --bois"}},
        BadRun{"PfatHeaderAlone",
               Nothing,
               kPackEngine + Args{"--pfat-header", "bios.bin"},
               2,
               {"--pfat-header and --pfat-cert go together"}},
        BadRun{"UnknownCommand", Nothing, Args{"pack", "out.efi"}, 2, {"unknown command pack"}},
        BadRun{"LauncherWithUnpackedEngine",
               Nothing,
               Args{"launcher", "--launcher", "launcher.efi", "--engine", "engine.efi", "-o", "out.efi"},
               1,
               {"engine.efi: carries no $_KORVAN_BIOSIMG container"}},
        BadRun{"ShellWithUnpackedEngine",
               Nothing,
               Args{"shell", "--shell", "launcher.efi", "--engine", "engine.efi", "-o", "out.efi"},
               1,
               {"engine.efi: carries no $_KORVAN_BIOSIMG container"}},
        BadRun{"ShellWithoutShell",
               Nothing,
               Args{"shell", "--engine", "engine.efi", "-o", "out.efi"},
               2,
               {"parcelor shell: missing --shell", "usage:"}},
        BadRun{"ExtractUnknownTag",
               Nothing,
               Args{"extract", "engine.efi", "$_KORVAN_NOTHING", "out.efi"},
               2,
               {"\"$_KORVAN_NOTHING\" is not a container tag"}},
        BadRun{"ExtractAbsentTag",
               Nothing,
               Args{"extract", "engine.efi", parcelor::kEcImageTag, "out.efi"},
               1,
               {"engine.efi: no $_KORVAN_EC_IMG_ container"}}),
    [](const testing::TestParamInfo<BadRun>& Info) { return Info.param.Name; });

class CliRefusesEngine : public testing::TestWithParam<BadImage> {};

TEST_P(CliRefusesEngine, NamingItAndWritingNothing) {
  const ScratchDir Dir;
  WriteInputs(Dir);
  // Each BadImage damages the engine in its own way. The message must begin with the program name
  // and the engine's path, then contain the case's message.
  DamageEngine(Dir, GetParam().Damage);
  const std::vector<std::string> Before = Dir.Names();
  const Outcome Result = Parcelor(Dir, kPackEngine);
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Err.rfind("parcelor: engine.efi: ", 0), 0u) << Result.Err;
  EXPECT_NE(Result.Err.find(GetParam().Message), std::string::npos) << Result.Err;
  EXPECT_EQ(Dir.Names(), Before);
}

INSTANTIATE_TEST_SUITE_P(BadImages, CliRefusesEngine, testing::ValuesIn(BadImages()),
                         [](const testing::TestParamInfo<BadImage>& Info) { return Info.param.Name; });

TEST(Cli, RefusesAnOutputThatIsAnInputAndLeavesItAsItWas) {
  const ScratchDir Dir;
  WriteInputs(Dir);
  const Bytes Engine = ReadFile(Dir.Path("engine.efi"));
  // The pack output is spelled ./engine.efi, unlike the input engine.efi, and must still be
  // refused as the same file. extract is checked with the input given again as the output.
  for (const Args& Arguments : {Replace(kPackEngine, "out.efi", "./engine.efi"),
                                Args{"extract", "engine.efi", parcelor::kBiosImageTag, "engine.efi"}}) {
    const Outcome Result = Parcelor(Dir, Arguments);
    EXPECT_EQ(Result.Status, 2);
    EXPECT_NE(Result.Err.find("is the input engine.efi"), std::string::npos) << Result.Err;
  }
  EXPECT_EQ(ReadFile(Dir.Path("engine.efi")), Engine);
}

TEST(Cli, LeavesAnExistingOutputAsItWasOnFailure) {
  const ScratchDir Dir;
  WriteInputs(Dir);
  Dir.Write("out.efi", Text("earlier package"));
  // An empty platform.ini makes packing fail with 1 while an earlier out.efi already exists.
  Dir.Write("platform.ini", {});
  EXPECT_EQ(Parcelor(Dir, kPackEngine).Status, 1);
  EXPECT_EQ(ReadFile(Dir.Path("out.efi")), Text("earlier package"));
}

// The built images when there are, the test images otherwise.
std::string ImageFor(const ScratchDir& Dir, const std::string& Built, const std::string& Fallback) {
  // BuiltImagePath gives an empty string when the image was not built. The test file written by
  // WriteInputs is then used instead.
  const std::string Path = BuiltImagePath(Built);
  return Path.empty() ? Dir.Path(Fallback) : Path;
}

// Builds one line of the list output. The area is the data length raised until 24 more bytes reach
// a multiple of 32, so data 1000 gives area 1000, data 7 gives area 8 and data 77 gives area 104.
std::string ListLine(size_t Offset, const std::string& Tag, size_t Data) {
  char Line[96];
  std::snprintf(Line, sizeof(Line), "0x%08zX  %s  data %zu  area %zu\n", Offset, Tag.c_str(), Data,
                fixture::AlignUp(24 + Data, 32) - 24);
  return Line;
}

TEST(Cli, PacksListsAndExtractsAWholePackage) {
  const ScratchDir Dir;
  WriteInputs(Dir);
  Dir.Write("ec.bin", Bytes(77, 0xEC));
  const std::string Engine = ImageFor(Dir, "updengine.efi", "engine.efi");
  const std::string Launcher = ImageFor(Dir, "updlaunch.efi", "launcher.efi");

  // The engine is packed with BIOS, platform.ini and EC data into packed.efi. The launcher then
  // wraps packed.efi into package.efi.
  Outcome Result =
      Parcelor(Dir, Replace(Replace(kPackEngine, "engine.efi", Engine), "out.efi", "packed.efi") +
                        Args{"--ec", "ec.bin"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  Result = Parcelor(Dir, {"launcher", "--launcher", Launcher, "--engine", "packed.efi", "-o", "package.efi"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_TRUE(Result.Err.empty()) << Result.Err;

  // The first container starts where the engine image ends, rounded up to 32. Each later one
  // starts 24 bytes plus the area after the previous one: INI is 1024 past BIOS's 1000 bytes, and
  // EC a further 32 past INI's 7 bytes.
  const size_t EngineEnd = fixture::AlignUp(ReadFile(Engine).size(), 32);
  Result = Parcelor(Dir, {"list", "packed.efi"});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Out, ListLine(EngineEnd, parcelor::kBiosImageTag, 1000) +
                            ListLine(EngineEnd + 1024, parcelor::kIniImageTag, 7) +
                            ListLine(EngineEnd + 1056, parcelor::kEcImageTag, 77));

  const Bytes Packed = ReadFile(Dir.Path("packed.efi"));
  Result = Parcelor(Dir, {"list", "package.efi"});
  // The package holds a single driver container whose data is the whole of packed.efi.
  EXPECT_EQ(Result.Out, ListLine(fixture::AlignUp(ReadFile(Launcher).size(), 32), parcelor::kDriverImageTag,
                                 Packed.size()));

  // Extracting the driver container must give back packed.efi byte for byte. Extracting from that
  // copy must then give back the EC data.
  ASSERT_EQ(Parcelor(Dir, {"extract", "package.efi", parcelor::kDriverImageTag, "engine-again.efi"}).Status,
            0);
  EXPECT_EQ(ReadFile(Dir.Path("engine-again.efi")), Packed);
  ASSERT_EQ(Parcelor(Dir, {"extract", "engine-again.efi", parcelor::kEcImageTag, "ec-again.bin"}).Status, 0);
  EXPECT_EQ(ReadFile(Dir.Path("ec-again.bin")), Bytes(77, 0xEC));
}

// An engine for updshell needs no BIOS image and no platform.ini: both
// containers are there, empty, so that the driver starts.
TEST(Cli, PacksTheShellHostAroundAnEngineWithoutBiosAndIni) {
  const ScratchDir Dir;
  WriteInputs(Dir);
  const std::string Engine = ImageFor(Dir, "updengine.efi", "engine.efi");
  const std::string Shell = ImageFor(Dir, "updshell.efi", "launcher.efi");

  // No --bios and no --ini are given, yet the listing shows both containers with data 0, each
  // taking 32 bytes.
  Outcome Result = Parcelor(Dir, {"engine", "--engine", Engine, "-o", "packed.efi"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  Result = Parcelor(Dir, {"shell", "--shell", Shell, "--engine", "packed.efi", "-o", "shell.efi"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;

  const size_t EngineEnd = fixture::AlignUp(ReadFile(Engine).size(), 32);
  EXPECT_EQ(Parcelor(Dir, {"list", "packed.efi"}).Out,
            ListLine(EngineEnd, parcelor::kBiosImageTag, 0) + ListLine(EngineEnd + 32, parcelor::kIniImageTag, 0));
  const Bytes Packed = ReadFile(Dir.Path("packed.efi"));
  EXPECT_EQ(Parcelor(Dir, {"list", "shell.efi"}).Out,
            ListLine(fixture::AlignUp(ReadFile(Shell).size(), 32), parcelor::kDriverImageTag, Packed.size()));

  // The launcher's embedded update would have nothing to flash.
  Result = Parcelor(Dir, {"launcher", "--launcher", Dir.Path("launcher.efi"), "--engine", "packed.efi", "-o",
                          "package.efi"});
  // The launcher refuses an engine whose BIOS container is empty, exits with 1 and leaves no
  // package.efi behind.
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Result.Err.find("packed.efi: carries an empty $_KORVAN_BIOSIMG container"), std::string::npos)
      << Result.Err;
  EXPECT_FALSE(Exists(Dir.Path("package.efi")));
}

TEST(Cli, ListStopsAtAContainerThatRunsPastTheEnd) {
  const ScratchDir Dir;
  // 40 filler bytes put the first container at 64. BIOS is then at 64, INI at 96 (0x60) and EC at
  // 128, each 32 bytes long with 8 bytes of data.
  Bytes File(40, 0x11);
  fixture::AppendContainer(File, parcelor::kBiosImageTag, Bytes(8, 1));
  const size_t Ini = fixture::AppendContainer(File, parcelor::kIniImageTag, Bytes(8, 2));
  fixture::AppendContainer(File, parcelor::kEcImageTag, Bytes(8, 3));
  // A data length of 1000 for INI runs past the end of the file. The listing therefore shows BIOS
  // only, never reaches EC, and the run exits with 1.
  fixture::Put32(File, Ini + fixture::kContainerDataLengthField, 1000);
  Dir.Write("broken.bin", File);
  const Outcome Result = Parcelor(Dir, {"list", "broken.bin"});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Out, ListLine(64, parcelor::kBiosImageTag, 8));
  EXPECT_NE(
      Result.Err.find(
          "parcelor: broken.bin: container $_KORVAN_INI_IMG at 0x60: data length 1000 runs past the end"),
      std::string::npos)
      << Result.Err;
}

// A file that holds no container, or one whose header does not add up, is
// never listed as if all were well: a script checking a package gets 1.
struct ListCase {
  const char* Name;
  // Built anew for each run, so a case can start from a fresh MakeImage.
  std::function<Bytes()> File;
  std::string Out;      // the listing, exactly
  std::string Message;  // the one line on stderr
};

void PrintTo(const ListCase& Case, std::ostream* Out) { *Out << Case.Name; }

// BIOS at 64 gets area 4, below its 8 bytes of data. INI still follows at 96, where it was
// appended.
Bytes WithAreaBelowData() {
  Bytes File(40, 0x11);
  const size_t Bios = fixture::AppendContainer(File, parcelor::kBiosImageTag, Bytes(8, 1));
  fixture::Put32(File, Bios + fixture::kContainerAreaLengthField, 4);
  fixture::AppendContainer(File, parcelor::kIniImageTag, Bytes(8, 2));
  return File;
}

// The file ends with a BIOS tag on the 32-byte boundary at 64, followed by only four bytes: too
// few for a whole container.
Bytes WithHalfAHeader() {
  Bytes File(64, 0x11);
  File.insert(File.end(), parcelor::kBiosImageTag.begin(), parcelor::kBiosImageTag.end());
  File.resize(File.size() + 4, 0);
  return File;
}

class CliLists : public testing::TestWithParam<ListCase> {};

TEST_P(CliLists, SaysWhatIsWrongAndExitsOne) {
  const ScratchDir Dir;
  Dir.Write("file.bin", GetParam().File());
  const Outcome Result = Parcelor(Dir, {"list", "file.bin"});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_EQ(Result.Out, GetParam().Out);
  // stderr must be exactly one line: the program name, the file name and the case's message.
  EXPECT_EQ(Result.Err, "parcelor: file.bin: " + GetParam().Message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliLists,
    testing::Values(
        ListCase{"Empty", [] { return Bytes(); }, "", "no container found"},
        ListCase{"Garbage", [] { return Bytes(5000, 0x4D); }, "", "no container found"},
        ListCase{"TruncatedImage",
                 [] {
                   Bytes Image = MakeImage();
                   // Cut to 200 bytes, the image gets the plain message, unlike a whole image
                   // without containers.
                   Image.resize(200);
                   return Image;
                 },
                 "", "no container found"},
        ListCase{"TruncatedHeader", WithHalfAHeader, "", "no container found"},
        ListCase{"ImageWithoutContainers", [] { return MakeImage(); }, "",
                 "no container found after the image's last section"},
        ListCase{"AreaBelowData", WithAreaBelowData,
                 "0x00000040  $_KORVAN_BIOSIMG  data 8  area 4  AREA BELOW DATA\n" +
                     ListLine(96, parcelor::kIniImageTag, 8),
                 "container $_KORVAN_BIOSIMG at 0x40: area length 4 is below its data length 8"}),
    [](const testing::TestParamInfo<ListCase>& Info) { return std::string(Info.param.Name); });

TEST(Cli, PrintsUsageOnRequestAndWithoutACommand) {
  const ScratchDir Dir;
  // --help prints the usage on stdout and exits with 0. With no arguments the usage goes to stderr
  // and the exit code is 2.
  const Outcome Help = Parcelor(Dir, {"--help"});
  EXPECT_EQ(Help.Status, 0);
  EXPECT_NE(Help.Out.find("parcelor extract FILE TAG|image:NAME|resource:NAME OUT"), std::string::npos);
  EXPECT_NE(Help.Out.find("parcelor package --shell"), std::string::npos);
  const Outcome Bare = Parcelor(Dir, {});
  EXPECT_EQ(Bare.Status, 2);
  EXPECT_NE(Bare.Err.find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace parcelor_test
