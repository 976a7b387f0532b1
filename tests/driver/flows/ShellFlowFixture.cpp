/*
 * Runs the command-line update against the real driver. RunShell loads the packed engine as an
 * image of the shell, finds the named-function protocol, calls its setters, then ShellFlashMain
 * and EndProgram, and unloads the driver. While a run is on, file-scope pointers let the
 * shell-execute callback record each command line into Executed and call OnExecute. They are
 * cleared afterwards, so a callback outside a run does nothing.
 */
#include "tests/driver/flows/ShellFlowFixture.h"

#include "driver/core/NamedFunctionProtocol.h"

namespace flowtest {
namespace {
// Where the shell-execute callback records while a run is on.
std::vector<std::u16string>* gExecuted = nullptr;
std::function<void()>* gOnExecute = nullptr;

VOID EFIAPI RecordExecute(CHAR16* CommandLine) {
  if (gExecuted != nullptr) {
    gExecuted->push_back(CommandLine);
  }
  // OnExecute may be an empty std::function, so both the pointer and its contents are checked.
  if (gOnExecute != nullptr && *gOnExecute) {
    (*gOnExecute)();
  }
}

template <typename F>
F Function(NAMED_FUNCTION_PROTOCOL* Functions, const char16_t* Name) {
  auto* function = reinterpret_cast<F>(Functions->GetFunction(Name));
  // The EXPECT only records a test failure; the pointer is returned as found.
  EXPECT_NE(function, nullptr) << "the driver lacks a named function";
  return function;
}
}  // namespace

void ShellFlowTest::SetUp() {
  EmbeddedFlowTest::SetUp();
  // Every shell test starts with a logged platform.ini; a test may replace it with PutIni.
  PutIni(kLoggedIni);
}

void ShellFlowTest::PutImage(const std::string& Name, const std::vector<UINT8>& Bytes) const {
  PutFile("usb", Name, std::string(Bytes.begin(), Bytes.end()));
}

bool ShellFlowTest::RunShell(const std::vector<std::u16string>& Arguments, const std::u16string& Directory) {
  const fixture::Bytes engine = testsupport::PackEngine(Payloads);
  EFI_BOOT_SERVICES* bs = Env.BootServices();
  EFI_HANDLE driver = nullptr;
  EXPECT_EQ(bs->LoadImage(FALSE, Env.ShellImageHandle(), nullptr, const_cast<UINT8*>(engine.data()), engine.size(),
                          &driver),
            EFI_SUCCESS);
  EXPECT_EQ(bs->StartImage(driver, nullptr, nullptr), EFI_SUCCESS);
  NAMED_FUNCTION_PROTOCOL* functions = nullptr;
  EXPECT_EQ(bs->LocateProtocol(const_cast<EFI_GUID*>(&gNamedFunctionProtocolGuid), nullptr, (VOID**)&functions),
            EFI_SUCCESS);
  // Without the protocol no setter can be called, so the run reports false.
  if (functions == nullptr) {
    return false;
  }
  // argv[0] is the program path, so Arguments land from index 1 on.
  std::vector<std::u16string> argv{u"updshell.efi"};
  argv.insert(argv.end(), Arguments.begin(), Arguments.end());
  std::vector<CHAR16*> pointers;
  // The pointers alias argv's strings, which stay alive until RunShell returns.
  for (std::u16string& argument : argv) {
    pointers.push_back(argument.data());
  }
  std::u16string directory = Directory;
  Function<NAMED_FUNCTION_SET_HANDLE>(functions, u"SetImageHandle")(Env.ShellImageHandle());
  Function<NAMED_FUNCTION_SET_DIRECTORY>(functions, u"SetCurrentDirectory")(directory.data());
  Function<NAMED_FUNCTION_SET_ARGUMENTS>(functions, u"SetCommandLineArgument")(pointers.size(), pointers.data());
  Function<NAMED_FUNCTION_SET_CALLBACK>(functions, u"SetShellExecuteCallback")(RecordExecute);
  // The callback pointers are set after the setters and before ShellFlashMain, so only commands
  // from the flow are recorded.
  gExecuted = &Executed;
  gOnExecute = &OnExecute;
  const bool result = Function<NAMED_FUNCTION_BOOLEAN>(functions, u"ShellFlashMain")() != FALSE;
  EndProgramResult = Function<NAMED_FUNCTION_BOOLEAN>(functions, u"EndProgram")() != FALSE;
  gExecuted = nullptr;
  gOnExecute = nullptr;
  EXPECT_EQ(bs->UnloadImage(driver), EFI_SUCCESS);
  ExpectNoOpenFiles();
  return result;
}

bool ShellFlowTest::ShellEndedWith(const std::string& Reason) const {
  // For example, "Power check failed" gives "<=== ShellFlashMain (Power check failed)\r\n".
  const std::string line = Reason.empty() ? "<=== ShellFlashMain\r\n" : "<=== ShellFlashMain (" + Reason + ")\r\n";
  return DebugLog().find(line) != std::string::npos;
}

void AddRegion(SIM_BIOS_PROFILE* Profile, UINT8 Type, UINT32 Offset, UINT32 Size) {
  Profile->CurrentRegions.Entries[Profile->CurrentRegions.Count++] = SIM_BIOS_MAP_ENTRY{Type, {}, Offset, Size, 0};
  // The new image's map is copied after each add, so it always equals the part's.
  Profile->NewRegions = Profile->CurrentRegions;
}

}  // namespace flowtest
