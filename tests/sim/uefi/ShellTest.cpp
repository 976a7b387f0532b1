// The firmware's UEFI Shell as the applications it runs see it: the
// protocol while a command runs, the current directory, Execute of scripts
// and applications, and what it refuses to pretend.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "sim/uefi/Environment.h"
#include "tests/sim/uefi/support/EnvFixture.h"
#include "tests/sim/uefi/support/MiniPe.h"
#include "uefi/IndustryStandard/PeImage.h"
#include "uefi/Protocol/Shell.h"
#include "uefi/Protocol/ShellParameters.h"

namespace {

using Strings = std::vector<std::u16string>;

// What the application does while it runs, and what it saw.
std::function<EFI_STATUS(EFI_HANDLE, EFI_SYSTEM_TABLE*)> gInside;
// AppEntry adds one entry per application start: the argv it found, or an empty list when there is
// no Shell Parameters protocol. Tests can then count the starts and check them in order.
std::vector<Strings> gArgvSeen;

// This is the entry point registered for the "app" image kind. Parameters starts as null so that a
// start without the protocol records an empty argv. The image then does whatever gInside says, or
// returns success when gInside is unset.
EFI_STATUS EFIAPI AppEntry(EFI_HANDLE Image, EFI_SYSTEM_TABLE* Table) {
  EFI_SHELL_PARAMETERS_PROTOCOL* Parameters = nullptr;
  Table->BootServices->HandleProtocol(Image, &gEfiShellParametersProtocolGuid, (VOID**)&Parameters);
  gArgvSeen.push_back(Parameters == nullptr ? Strings{} : Strings(Parameters->Argv, Parameters->Argv + Parameters->Argc));
  return gInside ? gInside(Image, Table) : EFI_SUCCESS;
}

// Returns the shell protocol only when LocateProtocol succeeds, and null otherwise, so tests can
// check whether a shell is present.
EFI_SHELL_PROTOCOL* LocateShell(EFI_SYSTEM_TABLE* Table) {
  VOID* Shell = nullptr;
  return Table->BootServices->LocateProtocol(&gEfiShellProtocolGuid, nullptr, &Shell) == EFI_SUCCESS
             ? static_cast<EFI_SHELL_PROTOCOL*>(Shell)
             : nullptr;
}

class ShellTest : public EnvTest {
 protected:
  // The globals outlive each test, so they are reset here. Root uses the process id and the test
  // name so that runs never share files. Volume a is added first and b second, which is the order
  // the fs0 and fs1 mappings follow below. Registering the "app" kind with the APP! marker makes
  // the images that App() builds run AppEntry.
  void SetUp() override {
    gInside = nullptr;
    gArgvSeen.clear();
    Root = std::filesystem::temp_directory_path() /
           ("hostenv-shell-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Root / "a" / "tools");
    std::filesystem::create_directories(Root / "b");
    First = Env.AddVolume(Root / "a", VolumeKind::Usb);
    Second = Env.AddVolume(Root / "b", VolumeKind::Sata);
    Env.RegisterImageKind("app", EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION, {'A', 'P', 'P', '!'}, AppEntry);
  }
  // gInside is cleared so that a lambda capturing a finished test's locals is never called later.
  // The temporary tree is then removed.
  void TearDown() override {
    gInside = nullptr;
    std::filesystem::remove_all(Root);
  }

  // Builds a minimal PE image whose marker matches the registered "app" kind, so starting it runs
  // AppEntry.
  static std::vector<uint8_t> App() {
    minipe::Shape Shape;
    Shape.Marker = {'A', 'P', 'P', '!'};
    return minipe::Build(Shape);
  }
  // Name is relative to Root: "a/..." lands on the first volume and "b/..." on the second.
  void Write(const std::string& Name, const std::vector<uint8_t>& Bytes) {
    std::ofstream(Root / Name, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }
  void WriteText(const std::string& Name, const std::string& Text) {
    Write(Name, std::vector<uint8_t>(Text.begin(), Text.end()));
  }
  // Runs the app from the shell with Inside as what it does.
  EFI_STATUS RunInShell(std::function<EFI_STATUS(EFI_HANDLE, EFI_SYSTEM_TABLE*)> Inside) {
    // gInside must be set before the start, because AppEntry reads it while the image runs.
    gInside = std::move(Inside);
    return Env.StartFromShell({App(), First, u"\\host.efi", {}});
  }

  std::filesystem::path Root;
  EFI_HANDLE First = nullptr;
  EFI_HANDLE Second = nullptr;
};

TEST_F(ShellTest, ProtocolIsThereWhileTheShellRunsACommandOnly) {
  // No shell protocol is found before or after the run. Only the command running inside the shell
  // sees it.
  EXPECT_EQ(LocateShell(ST), nullptr);
  EFI_SHELL_PROTOCOL* Seen = nullptr;
  RunInShell([&Seen](EFI_HANDLE, EFI_SYSTEM_TABLE* Table) {
    Seen = LocateShell(Table);
    return EFI_SUCCESS;
  });
  ASSERT_NE(Seen, nullptr);
  EXPECT_EQ(Seen->MajorVersion, 2u);
  EXPECT_EQ(Seen->MinorVersion, 2u);
  EXPECT_NE(Seen->ExecutionBreak, nullptr);
  EXPECT_EQ(LocateShell(ST), nullptr);

  // gInside is set directly here because RunInShell would start the app under the shell. Under the
  // boot manager the app finds neither the shell protocol nor Shell Parameters, so its argv entry
  // is empty.
  gInside = [&Seen](EFI_HANDLE, EFI_SYSTEM_TABLE* Table) {
    Seen = LocateShell(Table);
    return EFI_SUCCESS;
  };
  EXPECT_EQ(Env.StartFromBootManager({App(), First, u"\\host.efi", {'x', 0}}), EFI_SUCCESS);
  EXPECT_EQ(Seen, nullptr) << "no shell runs under the boot manager";
  EXPECT_EQ(gArgvSeen.back(), Strings{}) << "nor does a Shell Parameters protocol";
}

TEST_F(ShellTest, CurrentDirectoryPerMapping) {
  // Only fs0 has a current directory. A null mapping and "FS0:" (in either case) both return it.
  // "fs1", which has no colon, returns that volume's root as "FS1:\". The unmapped fs2: returns
  // null.
  Env.Shell().SetCurrentDirectory(u"fs0:\\tools");
  Strings Answers;
  RunInShell([&Answers](EFI_HANDLE, EFI_SYSTEM_TABLE* Table) {
    EFI_SHELL_PROTOCOL* Shell = LocateShell(Table);
    for (const CHAR16* Mapping : {static_cast<const CHAR16*>(nullptr), u"FS0:", u"fs1", u"fs2:"}) {
      const CHAR16* Answer = Shell->GetCurDir(Mapping);
      Answers.push_back(Answer == nullptr ? u"(none)" : Answer);
    }
    return EFI_SUCCESS;
  });
  EXPECT_EQ(Answers, (Strings{u"fs0:\\tools", u"fs0:\\tools", u"FS1:\\", u"(none)"}));
}

TEST_F(ShellTest, ExecuteRunsScriptsAndApplicationsForTheCaller) {
  Write("a/tools/tool.efi", App());
  Write("b/other.efi", App());
  // A UTF-16 script with a byte-order mark, calling an ASCII one.
  const std::u16string Script = u"tool.efi \"x y\"\r\nfs1:\\other.efi 2\r\ninner.nsh\n";
  // The script is written as UTF-16LE: the FF FE byte-order mark, then the low byte and the high
  // byte of each code unit.
  std::vector<uint8_t> Bytes = {0xFF, 0xFE};
  for (CHAR16 C : Script) {
    Bytes.push_back(uint8_t(C));
    Bytes.push_back(uint8_t(C >> 8));
  }
  Write("a/tools/outer.nsh", Bytes);
  WriteText("a/tools/inner.nsh", "# nothing but\n\n  ..\\tools\\tool.efi 3  ");
  // The directory is given in upper case while the host folders are lower case, yet tool.efi and
  // outer.nsh are still found under it.
  Env.Shell().SetCurrentDirectory(u"FS0:\\TOOLS");

  EFI_HANDLE Host = nullptr;
  EFI_STATUS CommandStatus = EFI_ABORTED;
  EFI_STATUS Result = EFI_ABORTED;
  // This lambda runs for the host app and again for every app the script starts. Host tells the
  // first call, which runs Execute, apart from the nested ones, which return at once.
  RunInShell([&](EFI_HANDLE Image, EFI_SYSTEM_TABLE* Table) {
    // The commands the script runs are of the same kind: they do nothing.
    if (Host != nullptr) {
      return EFI_SUCCESS;
    }
    Host = Image;
    CHAR16 Line[] = u"outer.nsh";
    Result = LocateShell(Table)->Execute(&Host, Line, nullptr, &CommandStatus);
    return EFI_SUCCESS;
  });

  EXPECT_EQ(Result, EFI_SUCCESS);
  EXPECT_EQ(CommandStatus, EFI_SUCCESS);
  // There are four starts: the host; tool.efi with the quoted "x y" as one argument; other.efi on
  // fs1; and tool.efi run through inner.nsh. In each, argv[0] is the command as written.
  ASSERT_EQ(gArgvSeen.size(), 4u);
  EXPECT_EQ(gArgvSeen[1], (Strings{u"tool.efi", u"x y"}));
  EXPECT_EQ(gArgvSeen[2], (Strings{u"fs1:\\other.efi", u"2"}));
  EXPECT_EQ(gArgvSeen[3], (Strings{u"..\\tools\\tool.efi", u"3"}));
  Strings Lines;
  // ExecutedLines logs, in order, each line the shell ran, including the script names themselves.
  for (const hostenv::ExecutedLine& Line : Env.Shell().ExecutedLines()) {
    Lines.push_back(Line.Line);
  }
  EXPECT_EQ(Lines, (Strings{u"outer.nsh", u"tool.efi \"x y\"", u"fs1:\\other.efi 2", u"inner.nsh",
                            u"..\\tools\\tool.efi 3"}));
}

TEST_F(ShellTest, ExecuteNeedsALoadedParentImage) {
  EFI_STATUS Result = EFI_SUCCESS;
  RunInShell([&Result](EFI_HANDLE, EFI_SYSTEM_TABLE* Table) {
    CHAR16 Line[] = u"tool.efi";
    // A handle that is not a loaded image is refused with EFI_INVALID_PARAMETER, as is a null
    // parent pointer. Neither refusal logs a line.
    EFI_HANDLE NotAnImage = reinterpret_cast<EFI_HANDLE>(0x1234);
    Result = LocateShell(Table)->Execute(&NotAnImage, Line, nullptr, nullptr);
    EXPECT_EQ(LocateShell(Table)->Execute(nullptr, Line, nullptr, nullptr), EFI_INVALID_PARAMETER);
    return EFI_SUCCESS;
  });
  EXPECT_EQ(Result, EFI_INVALID_PARAMETER);
  EXPECT_TRUE(Env.Shell().ExecutedLines().empty());
}

// Each case gives a test name, the command line to run, and the pattern EXPECT_DEATH must find in
// the output.
struct Refused {
  const char* Name;
  const char16_t* Line;
  const char* Message;
};

// Makes gtest print only the case name when it shows a parameter.
void PrintTo(const Refused& Case, std::ostream* Out) { *Out << Case.Name; }

class ShellRefuses : public ShellTest, public testing::WithParamInterface<Refused> {};

TEST_P(ShellRefuses, StopsNamingTheLine) {
  // args.nsh exists so that the ScriptArguments case stops on its argument rather than on a
  // missing file.
  WriteText("a/args.nsh", "tool.efi");
  // The shell's own image handle is a loaded image, so Execute gets past the parent check and
  // reaches the line it refuses.
  EFI_HANDLE Parent = Env.ShellImageHandle();
  std::u16string Line = GetParam().Line;
  EXPECT_DEATH(Env.Shell().Execute(&Parent, Line.data(), nullptr, nullptr), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ShellRefuses,
    testing::Values(Refused{"ShellCommand", u"echo hi", "'echo' is neither a .nsh script nor an .efi application"},
                    Refused{"MissingFile", u"gone.efi", "no file \\\\gone.efi on the volume"},
                    Refused{"MissingScript", u"gone.nsh", "no script \\\\gone.nsh on the volume"},
                    Refused{"UnmappedVolume", u"fs9:\\tool.efi", "no volume is mapped as fs9:"},
                    Refused{"Variable", u"tool.efi %lasterror%", "variables, pipes and redirection"},
                    Refused{"ScriptArguments", u"args.nsh 1", "script arguments are not modelled"}),
    [](const testing::TestParamInfo<Refused>& Info) { return Info.param.Name; });

TEST_F(ShellTest, MembersNotModelledStopNamingThemselves) {
  EFI_SHELL_PROTOCOL* Shell = Env.Shell().Protocol();
  EXPECT_DEATH(Shell->GetEnv(u"path"), "EFI_SHELL_PROTOCOL.GetEnv is not implemented");
  EXPECT_DEATH(Shell->OpenRoot(), "EFI_SHELL_PROTOCOL.OpenRoot is not implemented");
  EXPECT_DEATH(Shell->GetGuidFromName(), "EFI_SHELL_PROTOCOL.GetGuidFromName is not implemented");
  EFI_HANDLE Parent = Env.ShellImageHandle();
  // A null command line would mean starting an interactive shell, which the model refuses.
  EXPECT_DEATH(Shell->Execute(&Parent, nullptr, nullptr, nullptr), "interactive shell");
}

}  // namespace
