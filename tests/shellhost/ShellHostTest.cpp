// updshell in the host UEFI environment with a stand-in engine: what it
// hands the driver (image handle, current directory, argument vector from
// the shell or from LoadOptions, the shell-execute callback) and in which
// order, where it finds the driver, what it prints and returns.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Scratch.h"
#include "tests/shellhost/ShellTool.h"
#include "tests/shellhost/StandInEngine.h"
#include "tests/support/ProductImages.h"
#include "tools/parcelor/ContainerScan.h"
#include "tools/parcelor/ImageGrow.h"
#include "tools/parcelor/Tags.h"

namespace shellhosttest {
namespace {

using fixture::Bytes;
using Strings = std::vector<std::u16string>;

const std::vector<std::string> kWholeRun = {"SetImageHandle",         "SetCurrentDirectory", "SetCommandLineArgument",
                                            "SetShellExecuteCallback", "ShellFlashMain",      "EndProgram",
                                            "Unload"};

// updshell.efi carrying Data as its driver container, unchecked.
Bytes ShellCarrying(const Bytes& Data) {
  // Data goes into the driver container as given, with no check that it is an image. An empty Data
  // gives an empty container. A failed append only records a non-fatal failure, and the image is
  // still returned.
  Bytes shell = testsupport::ReadProductImage("updshell.efi");
  std::string error;
  EXPECT_TRUE(parcelor::AppendContainers(shell, {{parcelor::kDriverImageTag, &Data}}, &error)) << error;
  return shell;
}

class UpdshellTest : public testing::Test {
 protected:
  void SetUp() override {
    // gStandIn is a global that every test shares, so it is reset here; otherwise calls and
    // arguments from an earlier test would show up in the next comparison.
    gStandIn = StandIn{};
    // The driver that updshell loads enters through StandInEntry, which records what updshell
    // hands it.
    testsupport::RegisterProductKinds(Env, StandInEntry);
    RegisterShellTool(Env);
    std::filesystem::create_directories(Dir.Path("usb/tools"));
    Usb = Env.AddVolume(Dir.Path("usb"), VolumeKind::Usb);
  }

  static Bytes Packed() { return testsupport::PackShell(testsupport::PackShellEngine()); }

  // Path is the file path the shell reports for the program. It becomes Argv[0] and decides which
  // directory counts as "beside" updshell.
  EFI_STATUS Run(const Strings& Arguments, const Bytes& Shell = Packed(), const std::u16string& Path = u"\\updshell.efi") {
    return Env.StartFromShell({Shell, Usb, Path, Arguments});
  }

  // Starts without a shell. LoadOptions are raw bytes, and the default path differs from Run's so
  // that Argv[0] shows where it came from.
  EFI_STATUS Boot(const std::vector<UINT8>& LoadOptions, const std::u16string& Path = u"\\EFI\\updshell.efi") {
    return Env.StartFromBootManager({Packed(), Usb, Path, LoadOptions});
  }

  // True while the driver's named-function protocol is still installed. After a completed run or a
  // failed load it must be gone.
  bool NamedFunctionsLeft() {
    VOID* functions = nullptr;
    return Env.BootServices()->LocateProtocol(&gNamedFunctionProtocolGuid, nullptr, &functions) == EFI_SUCCESS;
  }

  std::string Transcript() { return Env.Screen().PlainTranscript(); }

  // Dir is declared before Env, so it is constructed first and destroyed last, and outlives the
  // volume that Env maps onto its usb directory.
  parcelor_test::ScratchDir Dir;
  hostenv::Environment Env;
  EFI_HANDLE Usb = nullptr;
};

TEST_F(UpdshellTest, HandsTheDriverItsWorldThenRunsTheFlowAndUnloadsIt) {
  EXPECT_EQ(Run({u"NEW.BIN", u"-n"}), EFI_SUCCESS);

  EXPECT_EQ(gStandIn.Calls, kWholeRun);
  EXPECT_NE(gStandIn.HostImage, nullptr);
  // The handle given to SetImageHandle must be the parent of the loaded driver, which is
  // updshell's own image.
  EXPECT_EQ(gStandIn.HostImage, gStandIn.ParentOfDriver) << "SetImageHandle gets updshell's own image handle";
  EXPECT_EQ(gStandIn.Argv, (Strings{u"\\updshell.efi", u"NEW.BIN", u"-n"}));
  EXPECT_EQ(gStandIn.Directory, u"FS0:\\");
  EXPECT_NE(gStandIn.Callback, nullptr);
  EXPECT_FALSE(NamedFunctionsLeft()) << "the driver is unloaded with its protocol";
  EXPECT_FALSE(Env.Images().IsLoaded(gStandIn.HostImage));
  EXPECT_EQ(Transcript(), "") << "a run that succeeds prints nothing of its own";
}

struct StatusCase {
  const char* Name;
  BOOLEAN FlowResult;
  EFI_STATUS Expected;
};

void PrintTo(const StatusCase& Case, std::ostream* Out) { *Out << Case.Name; }

class FlowResult : public UpdshellTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(FlowResult, IsTheExitStatusAndEndProgramRunsEitherWay) {
  gStandIn.FlowResult = GetParam().FlowResult;
  // The virtual time is taken before the run to show that the run ends without a key wait: it
  // stays under one second.
  const UINT64 before = Env.Clock().Microseconds();

  EXPECT_EQ(Run({u"-pr"}), GetParam().Expected);

  EXPECT_EQ(gStandIn.Calls, kWholeRun);
  EXPECT_EQ(Transcript(), "") << "the flow prints its own failures";
  EXPECT_LT(Env.Clock().Microseconds() - before, 1000u * 1000u) << "no final wait: a script runs on at once";
}

INSTANTIATE_TEST_SUITE_P(Updshell, FlowResult,
                         testing::Values(StatusCase{"Done", TRUE, EFI_SUCCESS},
                                         StatusCase{"Failed", FALSE, EFI_UNSUPPORTED}),
                         [](const testing::TestParamInfo<StatusCase>& info) { return info.param.Name; });

// The empty argument and the quoted blank survive as arguments of their own, and Argv[0] is the
// path exactly as the shell gave it.
TEST_F(UpdshellTest, ArgumentsAreTheShellsVectorAsItStands) {
  // The shell already split and unquoted them: nothing is split again.
  EXPECT_EQ(Run({u"my image.bin", u"", u"-e:0,1000,FFF00000"}, Packed(), u"\\tools\\updshell.efi"), EFI_SUCCESS);
  EXPECT_EQ(gStandIn.Argv, (Strings{u"\\tools\\updshell.efi", u"my image.bin", u"", u"-e:0,1000,FFF00000"}));
}

TEST_F(UpdshellTest, CurrentDirectoryIsTheShells) {
  // The directory is lower-case here so that the test shows updshell passes it on unchanged rather
  // than rebuilding it.
  Env.Shell().SetCurrentDirectory(u"fs0:\\tools");
  EXPECT_EQ(Run({}), EFI_SUCCESS);
  EXPECT_EQ(gStandIn.Directory, u"fs0:\\tools");
}

// A boot manager hands LoadOptions, byte for byte, and no shell runs.
struct LoadOptionsCase {
  const char* Name;
  std::vector<UINT8> Options;
  Strings Argv;
};

void PrintTo(const LoadOptionsCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Encodes Text as little-endian UTF-16, low byte first. With Terminated it adds a two-byte NUL, so
// u"a" becomes {0x61, 0, 0, 0}.
std::vector<UINT8> Bytes16(const std::u16string& Text, bool Terminated = true) {
  std::vector<UINT8> bytes;
  for (CHAR16 c : Text) {
    bytes.push_back(UINT8(c));
    bytes.push_back(UINT8(c >> 8));
  }
  if (Terminated) {
    bytes.push_back(0);
    bytes.push_back(0);
  }
  return bytes;
}

// Adds one byte so the size is odd. The OddSize case expects the trailing half character to be
// ignored: "a b" plus 'x' splits into a and b.
std::vector<UINT8> WithOddByte(std::vector<UINT8> Bytes) {
  Bytes.push_back('x');
  return Bytes;
}

// Rules these cases fix: blanks and tabs separate words; quotes group and vanish even inside a
// word; an unclosed quote runs to the end; the first NUL ends the text; empty or blank options
// leave only the boot path as Argv[0].
const LoadOptionsCase kLoadOptions[] = {
    {"Plain", Bytes16(u"\\EFI\\updshell.efi NEW.BIN -n"), {u"\\EFI\\updshell.efi", u"NEW.BIN", u"-n"}},
    {"Quoted", Bytes16(u"updshell.efi \"my image.bin\" -g"), {u"updshell.efi", u"my image.bin", u"-g"}},
    {"QuotesInsideAWord", Bytes16(u"a x\"y z\"w"), {u"a", u"xy zw"}},
    {"EmptyQuotes", Bytes16(u"a \"\" b"), {u"a", u"", u"b"}},
    {"UnclosedQuote", Bytes16(u"a \"b c"), {u"a", u"b c"}},
    {"TabsAndRepeatedSpaces", Bytes16(u"  a\t\tb   "), {u"a", u"b"}},
    {"NoTerminator", Bytes16(u"a bc", false), {u"a", u"bc"}},
    {"StopsAtTheFirstNul", Bytes16(std::u16string(u"a b\0c d", 7)), {u"a", u"b"}},
    {"OddSize", WithOddByte(Bytes16(u"a b", false)), {u"a", u"b"}},
    {"Empty", {}, {u"\\EFI\\updshell.efi"}},
    {"OnlySpaces", Bytes16(u"   "), {u"\\EFI\\updshell.efi"}},
};

class BootManagerStart : public UpdshellTest, public testing::WithParamInterface<LoadOptionsCase> {};

// The expected order is kWholeRun without SetCurrentDirectory.
TEST_P(BootManagerStart, SplitsLoadOptionsAndSetsNoDirectory) {
  EXPECT_EQ(Boot(GetParam().Options), EFI_SUCCESS);
  EXPECT_EQ(gStandIn.Argv, GetParam().Argv);
  // Without a shell there is no current directory to hand on.
  EXPECT_EQ(gStandIn.Calls, (std::vector<std::string>{"SetImageHandle", "SetCommandLineArgument",
                                                      "SetShellExecuteCallback", "ShellFlashMain", "EndProgram",
                                                      "Unload"}));
}

INSTANTIATE_TEST_SUITE_P(Updshell, BootManagerStart, testing::ValuesIn(kLoadOptions),
                         [](const testing::TestParamInfo<LoadOptionsCase>& info) { return info.param.Name; });

TEST_F(UpdshellTest, CallbackRunsCommandLinesThroughTheShell) {
  Dir.Write("usb/tools/tool.efi", ShellToolImage());
  // The comment line and the blank line must run nothing, and the '@' in front of a command is
  // dropped before it runs.
  const std::string script = "# the ME tool's way\r\n\r\n@tool.efi one\r\ntool.efi \"two words\"\r\n";
  Dir.Write("usb/tools/run.nsh", Bytes(script.begin(), script.end()));
  Env.Shell().SetCurrentDirectory(u"FS0:\\tools");
  // Every tool run returns EFI_DEVICE_ERROR, so each executed line, run.nsh included, must report
  // that status.
  gTool.Status = EFI_DEVICE_ERROR;
  gStandIn.RunThroughCallback = {u"tool.efi -x \"a b\"", u"run.nsh"};

  EXPECT_EQ(Run({}), EFI_SUCCESS);

  const std::vector<hostenv::ExecutedLine>& lines = Env.Shell().ExecutedLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].Line, u"tool.efi -x \"a b\"");
  EXPECT_EQ(lines[1].Line, u"run.nsh");
  EXPECT_EQ(lines[2].Line, u"tool.efi one");
  EXPECT_EQ(lines[3].Line, u"tool.efi \"two words\"");
  for (const hostenv::ExecutedLine& line : lines) {
    EXPECT_EQ(line.Status, EFI_DEVICE_ERROR) << "a script's status is its last line's";
  }
  // Three runs: the script line counts as executed but is not itself the tool.
  ASSERT_EQ(gTool.Runs.size(), 3u);
  EXPECT_EQ(gTool.Runs[0].Argv, (Strings{u"tool.efi", u"-x", u"a b"}));
  EXPECT_EQ(gTool.Runs[1].Argv, (Strings{u"tool.efi", u"one"}));
  EXPECT_EQ(gTool.Runs[2].Argv, (Strings{u"tool.efi", u"two words"}));
  for (const ToolRun& run : gTool.Runs) {
    EXPECT_EQ(run.Parent, gStandIn.HostImage) << "the shell runs the command for updshell";
  }
}

TEST_F(UpdshellTest, CallbackWithoutAShellSaysSoAndRunsNothing) {
  Dir.Write("usb/tool.efi", ShellToolImage());
  gStandIn.RunThroughCallback = {u"tool.efi"};

  // Under the boot manager there is no shell, so the callback only prints the message below.
  EXPECT_EQ(Boot(Bytes16(u"updshell.efi")), EFI_SUCCESS);

  EXPECT_EQ(Transcript(), "updshell: no UEFI Shell to run \"tool.efi\"\n");
  EXPECT_TRUE(gTool.Runs.empty());
}

// Without a container of its own, updshell takes updengine.efi from the
// directory its own file was started from.
TEST_F(UpdshellTest, TakesTheDriverFileBesideItsOwn) {
  // Without a driver container of its own, updshell must find updengine.efi in \tools, the
  // directory in its own path.
  const Bytes bare = testsupport::ReadProductImage("updshell.efi");
  Dir.Write("usb/tools/updengine.efi", testsupport::PackShellEngine());

  EXPECT_EQ(Run({u"-pr"}, bare, u"\\tools\\updshell.efi"), EFI_SUCCESS);
  EXPECT_EQ(gStandIn.Calls, kWholeRun);
  EXPECT_FALSE(NamedFunctionsLeft());
}

struct MissingDriverCase {
  const char* Name;
  const char* EngineAt;  // where updengine.efi lies under the volume; empty: nowhere
  Bytes Engine;
};

void PrintTo(const MissingDriverCase& Case, std::ostream* Out) { *Out << Case.Name; }

class MissingDriver : public UpdshellTest, public testing::WithParamInterface<MissingDriverCase> {};

TEST_P(MissingDriver, IsNotInBuffer) {
  // An empty EngineAt writes nothing. The other cases put the engine in the wrong directory, or
  // put an empty file in the right one, and both must still end in EFI_NOT_FOUND.
  if (*GetParam().EngineAt != 0) {
    Dir.Write(std::string("usb/") + GetParam().EngineAt, GetParam().Engine);
  }
  EXPECT_EQ(Run({}, testsupport::ReadProductImage("updshell.efi"), u"\\tools\\updshell.efi"), EFI_NOT_FOUND);
  EXPECT_EQ(Transcript(), "Driver not in buffer\n");
  EXPECT_FALSE(gStandIn.Started);
}

INSTANTIATE_TEST_SUITE_P(Updshell, MissingDriver,
                         testing::Values(MissingDriverCase{"Nowhere", "", {}},
                                         MissingDriverCase{"InAnotherDirectory", "updengine.efi", Bytes(64, 1)},
                                         MissingDriverCase{"EmptyFile", "tools/updengine.efi", {}}),
                         [](const testing::TestParamInfo<MissingDriverCase>& info) { return info.param.Name; });

TEST_F(UpdshellTest, OwnContainerComesBeforeTheFileBeside) {
  // A junk file beside updshell in the root would fail LoadImage. The run succeeds only if the
  // packed container is used first.
  Dir.Write("usb/updengine.efi", Bytes(4096, 0x90));
  EXPECT_EQ(Run({}), EFI_SUCCESS);
  EXPECT_TRUE(gStandIn.Started);
}

struct LoadFailureCase {
  const char* Name;
  Bytes (*Shell)();
  EFI_STATUS EntryStatus;
  const char* Transcript;
  EFI_STATUS Status;
};

void PrintTo(const LoadFailureCase& Case, std::ostream* Out) { *Out << Case.Name; }

Bytes EmptyContainer() { return ShellCarrying({}); }
Bytes JunkDriver() { return ShellCarrying(Bytes(4096, 0x90)); }
Bytes ShellEngine() { return testsupport::PackShell(testsupport::PackShellEngine()); }
// A driver container whose length runs past the image is broken, and no
// file beside it stands in for it.
Bytes BrokenContainer() {
  // Overwrites the four bytes at offset 20 of the driver container's header, in host byte order,
  // with 0x7FFFFFF0, a value far larger than the image.
  Bytes shell = ShellEngine();
  parcelor::ContainerScan scan = parcelor::ScanContainers(shell.data(), shell.size());
  const size_t header = parcelor::FindContainer(scan, parcelor::kDriverImageTag)->Offset;
  const UINT32 huge = 0x7FFFFFF0;
  std::memcpy(&shell[header + 20], &huge, sizeof(huge));
  return shell;
}

const LoadFailureCase kLoadFailures[] = {
    {"EmptyContainer", EmptyContainer, EFI_SUCCESS, "Driver not in buffer\n", EFI_NOT_FOUND},
    {"BrokenContainer", BrokenContainer, EFI_SUCCESS, "Load driver from buffer failed!\n", EFI_LOAD_ERROR},
    {"NotAnImage", JunkDriver, EFI_SUCCESS, "LoadImage() failed! Load Error\n", EFI_LOAD_ERROR},
    // The firmware discards a driver whose entry failed: its handle is not
    // unloaded again, and StartImage's status is the one returned.
    {"EntryFails", ShellEngine, EFI_UNSUPPORTED, "StartImage() failed! Unsupported\n", EFI_UNSUPPORTED},
    {"EntryOutOfResources", ShellEngine, EFI_OUT_OF_RESOURCES, "StartImage() failed! Out of Resources\n",
     EFI_OUT_OF_RESOURCES},
};

class LoadFailure : public UpdshellTest, public testing::WithParamInterface<LoadFailureCase> {};

TEST_P(LoadFailure, PrintsTheLaunchersMessageAndReturnsTheStatus) {
  // A good engine lies beside updshell, so each row also shows that a failing container is not
  // rescued by the file beside it.
  Dir.Write("usb/updengine.efi", testsupport::PackShellEngine());
  gStandIn.EntryStatus = GetParam().EntryStatus;
  EXPECT_EQ(Run({}, GetParam().Shell()), GetParam().Status);
  EXPECT_EQ(Transcript(), GetParam().Transcript);
  // No set-up call reaches a driver that failed to load or whose entry failed, and its protocol
  // does not stay behind.
  EXPECT_TRUE(gStandIn.Calls.empty());
  EXPECT_FALSE(NamedFunctionsLeft());
}

INSTANTIATE_TEST_SUITE_P(Updshell, LoadFailure, testing::ValuesIn(kLoadFailures),
                         [](const testing::TestParamInfo<LoadFailureCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace shellhosttest
