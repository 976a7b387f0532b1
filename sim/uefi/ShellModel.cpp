/*
 * Models the firmware shell as applications see it: an EFI_SHELL_PROTOCOL table whose Execute and
 * GetCurDir reach this model through free functions, while every other member aborts naming
 * itself. Enter and Leave count nested StartFromShell calls and install the table on the shell
 * image handle only around the outermost one. Execute hands the command line to RunLine, which
 * resolves the first word to a volume and path, then either runs a script through RunScript,
 * feeding each line back to RunLine one level deeper, or loads and starts an application through
 * Environment::StartFromShell. Each non-blank line is recorded before it runs and gets its status
 * after.
 */
#include "sim/uefi/ShellModel.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "sim/uefi/Environment.h"
#include "sim/uefi/Fatal.h"
#include "sim/uefi/fs/Names.h"

namespace hostenv {
namespace {

// Scripts that run scripts: deeper than this is a loop in the test's files.
constexpr unsigned kMaxScriptDepth = 8;

// Routes a protocol call to the shell of the Environment that Environment::Current returns for the
// named service.
ShellModel& Shell(const char* Service) { return Environment::Current(Service).Shell(); }

EFI_STATUS EFIAPI ShellExecute(EFI_HANDLE* ParentImageHandle, CHAR16* CommandLine, CHAR16** Environment,
                               EFI_STATUS* StatusCode) {
  return Shell("EFI_SHELL_PROTOCOL.Execute").Execute(ParentImageHandle, CommandLine, Environment, StatusCode);
}

const CHAR16* EFIAPI ShellGetCurDir(const CHAR16* FileSystemMapping) {
  return Shell("EFI_SHELL_PROTOCOL.GetCurDir").GetCurDir(FileSystemMapping);
}

// The typed members the environment does not model.
const CHAR16* EFIAPI MissingGetEnv(const CHAR16*) { NotImplemented("EFI_SHELL_PROTOCOL.GetEnv"); }
EFI_STATUS EFIAPI MissingSetEnv(const CHAR16*, const CHAR16*, BOOLEAN) {
  NotImplemented("EFI_SHELL_PROTOCOL.SetEnv");
}
const EFI_DEVICE_PATH_PROTOCOL* EFIAPI MissingGetDevicePathFromMap(const CHAR16*) {
  NotImplemented("EFI_SHELL_PROTOCOL.GetDevicePathFromMap");
}
const CHAR16* EFIAPI MissingGetMapFromDevicePath(EFI_DEVICE_PATH_PROTOCOL**) {
  NotImplemented("EFI_SHELL_PROTOCOL.GetMapFromDevicePath");
}
EFI_DEVICE_PATH_PROTOCOL* EFIAPI MissingGetDevicePathFromFilePath(const CHAR16*) {
  NotImplemented("EFI_SHELL_PROTOCOL.GetDevicePathFromFilePath");
}
CHAR16* EFIAPI MissingGetFilePathFromDevicePath(const EFI_DEVICE_PATH_PROTOCOL*) {
  NotImplemented("EFI_SHELL_PROTOCOL.GetFilePathFromDevicePath");
}
EFI_STATUS EFIAPI MissingSetMap(const EFI_DEVICE_PATH_PROTOCOL*, const CHAR16*) {
  NotImplemented("EFI_SHELL_PROTOCOL.SetMap");
}
EFI_STATUS EFIAPI MissingSetCurDir(const CHAR16*, const CHAR16*) { NotImplemented("EFI_SHELL_PROTOCOL.SetCurDir"); }
BOOLEAN EFIAPI MissingBatchIsActive() { NotImplemented("EFI_SHELL_PROTOCOL.BatchIsActive"); }
BOOLEAN EFIAPI MissingIsRootShell() { NotImplemented("EFI_SHELL_PROTOCOL.IsRootShell"); }
VOID EFIAPI MissingEnablePageBreak() { NotImplemented("EFI_SHELL_PROTOCOL.EnablePageBreak"); }
VOID EFIAPI MissingDisablePageBreak() { NotImplemented("EFI_SHELL_PROTOCOL.DisablePageBreak"); }
BOOLEAN EFIAPI MissingGetPageBreak() { NotImplemented("EFI_SHELL_PROTOCOL.GetPageBreak"); }
const CHAR16* EFIAPI MissingGetEnvEx(const CHAR16*, UINT32*) { NotImplemented("EFI_SHELL_PROTOCOL.GetEnvEx"); }

// The untyped slots, one aborting function each so the message names it.
constexpr const char* kUntypedNames[] = {
    "GetAlias",        "SetAlias",     "GetHelpText",     "OpenFileList",     "FreeFileList",
    "RemoveDupInFileList", "GetDeviceName", "GetFileInfo", "SetFileInfo",     "OpenFileByName",
    "CloseFile",       "CreateFile",   "ReadFile",        "WriteFile",        "DeleteFile",
    "DeleteFileByName", "GetFilePosition", "SetFilePosition", "FlushFile",    "FindFiles",
    "FindFilesInDir",  "GetFileSize",  "OpenRoot",        "OpenRootByHandle", "RegisterGuidName",
    "GetGuidName",     "GetGuidFromName"};

// One instantiation per slot, so each slot holds its own function and the message names its
// member; the name is built once per instantiation and outlives every call.
template <size_t Index>
VOID EFIAPI MissingUntyped() {
  static const std::string Name = std::string("EFI_SHELL_PROTOCOL.") + kUntypedNames[Index];
  NotImplemented(Name.c_str());
}

template <size_t... Index>
void FillUntyped(EFI_SHELL_PROTOCOL* P, std::index_sequence<Index...>) {
  EFI_SHELL_UNTYPED_SERVICE EFI_SHELL_PROTOCOL::*const Slots[] = {
      &EFI_SHELL_PROTOCOL::GetAlias,        &EFI_SHELL_PROTOCOL::SetAlias,
      &EFI_SHELL_PROTOCOL::GetHelpText,     &EFI_SHELL_PROTOCOL::OpenFileList,
      &EFI_SHELL_PROTOCOL::FreeFileList,    &EFI_SHELL_PROTOCOL::RemoveDupInFileList,
      &EFI_SHELL_PROTOCOL::GetDeviceName,   &EFI_SHELL_PROTOCOL::GetFileInfo,
      &EFI_SHELL_PROTOCOL::SetFileInfo,     &EFI_SHELL_PROTOCOL::OpenFileByName,
      &EFI_SHELL_PROTOCOL::CloseFile,       &EFI_SHELL_PROTOCOL::CreateFile,
      &EFI_SHELL_PROTOCOL::ReadFile,        &EFI_SHELL_PROTOCOL::WriteFile,
      &EFI_SHELL_PROTOCOL::DeleteFile,      &EFI_SHELL_PROTOCOL::DeleteFileByName,
      &EFI_SHELL_PROTOCOL::GetFilePosition, &EFI_SHELL_PROTOCOL::SetFilePosition,
      &EFI_SHELL_PROTOCOL::FlushFile,       &EFI_SHELL_PROTOCOL::FindFiles,
      &EFI_SHELL_PROTOCOL::FindFilesInDir,  &EFI_SHELL_PROTOCOL::GetFileSize,
      &EFI_SHELL_PROTOCOL::OpenRoot,        &EFI_SHELL_PROTOCOL::OpenRootByHandle,
      &EFI_SHELL_PROTOCOL::RegisterGuidName, &EFI_SHELL_PROTOCOL::GetGuidName,
      &EFI_SHELL_PROTOCOL::GetGuidFromName};
  // Only the count is checked: Slots and kUntypedNames must list members in the same order, since
  // Index pairs them.
  static_assert(sizeof(Slots) / sizeof(Slots[0]) == sizeof(kUntypedNames) / sizeof(kUntypedNames[0]));
  ((P->*Slots[Index] = &MissingUntyped<Index>), ...);
}

// Lowers ASCII A to Z only; every other character is kept.
std::u16string Lower(std::u16string Text) {
  for (CHAR16& C : Text) {
    if (C >= u'A' && C <= u'Z') {
      C = static_cast<CHAR16>(C - u'A' + u'a');
    }
  }
  return Text;
}

bool EndsWith(const std::u16string& Text, const std::u16string& Suffix) {
  // Only Text's tail is lowered, so Suffix must already be lowercase: "RUN.NSH" ends with u".nsh".
  return Text.size() >= Suffix.size() && Lower(Text.substr(Text.size() - Suffix.size())) == Suffix;
}

bool IsBlank(CHAR16 C) { return C == u' ' || C == u'\t'; }

// Words at spaces and tabs; double quotes group and are removed.
std::vector<std::u16string> Words(const std::u16string& Line) {
  // Example: a "b c"d yields a and b cd; "" alone yields one empty word; an unclosed quote runs to
  // the end of the line.
  std::vector<std::u16string> Out;
  size_t At = 0;
  while (true) {
    while (At < Line.size() && IsBlank(Line[At])) {
      At++;
    }
    if (At == Line.size()) {
      return Out;
    }
    std::u16string Word;
    bool Quoted = false;
    for (; At < Line.size() && (Quoted || !IsBlank(Line[At])); At++) {
      if (Line[At] == u'"') {
        Quoted = !Quoted;
      } else {
        Word.push_back(Line[At]);
      }
    }
    Out.push_back(Word);
  }
}

std::u16string Trimmed(const std::u16string& Line) {
  size_t First = 0;
  size_t Last = Line.size();
  // Only spaces and tabs are trimmed; carriage returns and line feeds stay.
  while (First < Last && IsBlank(Line[First])) {
    First++;
  }
  while (Last > First && IsBlank(Line[Last - 1])) {
    Last--;
  }
  return Line.substr(First, Last - First);
}

// A script's bytes as text: UTF-16LE after its byte-order mark, otherwise
// one character per byte, as the shell reads an ASCII script.
std::u16string ScriptText(const std::vector<UINT8>& Bytes) {
  std::u16string Text;
  // After the FF FE mark bytes pair up low byte first, so FF FE 41 00 gives "A"; an odd last byte
  // is dropped.
  if (Bytes.size() >= 2 && Bytes[0] == 0xFF && Bytes[1] == 0xFE) {
    for (size_t I = 2; I + 1 < Bytes.size(); I += 2) {
      Text.push_back(static_cast<CHAR16>(Bytes[I] | (Bytes[I + 1] << 8)));
    }
  } else {
    Text.assign(Bytes.begin(), Bytes.end());
  }
  return Text;
}

// The volume a file-system mapping ("fs1", any case) names: the N-th
// volume added; NULL for any other name.
EFI_HANDLE VolumeOfMapping(Environment& Env, const std::u16string& Mapping) {
  const std::u16string Name = Lower(Mapping);
  // "fs" and one to three digits, so std::stoul cannot overflow: "FS01" is index 1, "fs" or "fs1a"
  // gives NULL.
  if (Name.size() < 3 || Name.size() > 5 || Name.compare(0, 2, u"fs") != 0 ||
      !std::all_of(Name.begin() + 2, Name.end(), [](CHAR16 C) { return C >= u'0' && C <= u'9'; })) {
    return nullptr;
  }
  // An index past the volumes added gives NULL as well.
  return Env.MappedVolume(std::stoul(hostfs::Utf8(Name.substr(2))));
}

}  // namespace

// Protocol_ starts zeroed, so ExecutionBreak is NULL until the first Enter creates it.
ShellModel::ShellModel(Environment& Env) : Env_(Env), Protocol_{} {
  Protocol_.Execute = ShellExecute;
  Protocol_.GetEnv = MissingGetEnv;
  Protocol_.SetEnv = MissingSetEnv;
  Protocol_.GetDevicePathFromMap = MissingGetDevicePathFromMap;
  Protocol_.GetMapFromDevicePath = MissingGetMapFromDevicePath;
  Protocol_.GetDevicePathFromFilePath = MissingGetDevicePathFromFilePath;
  Protocol_.GetFilePathFromDevicePath = MissingGetFilePathFromDevicePath;
  Protocol_.SetMap = MissingSetMap;
  Protocol_.GetCurDir = ShellGetCurDir;
  Protocol_.SetCurDir = MissingSetCurDir;
  Protocol_.BatchIsActive = MissingBatchIsActive;
  Protocol_.IsRootShell = MissingIsRootShell;
  Protocol_.EnablePageBreak = MissingEnablePageBreak;
  Protocol_.DisablePageBreak = MissingDisablePageBreak;
  Protocol_.GetPageBreak = MissingGetPageBreak;
  Protocol_.GetEnvEx = MissingGetEnvEx;
  FillUntyped(&Protocol_, std::make_index_sequence<sizeof(kUntypedNames) / sizeof(kUntypedNames[0])>());
  Protocol_.MajorVersion = EFI_SHELL_MAJOR_VERSION;
  Protocol_.MinorVersion = EFI_SHELL_MINOR_VERSION;
}

ShellModel::~ShellModel() = default;

void ShellModel::Enter() {
  // Only the outermost Enter installs; nested ones just count.
  if (Depth_++ != 0) {
    return;
  }
  // The event is created once and kept across Leave, so later runs reuse it.
  if (Protocol_.ExecutionBreak == nullptr &&
      Env_.Events().Create(0, TPL_APPLICATION, nullptr, nullptr, &Protocol_.ExecutionBreak) != EFI_SUCCESS) {
    Fatal("the shell's ExecutionBreak event cannot be created");
  }
  EFI_HANDLE Shell = Env_.ShellImageHandle();
  if (Env_.Handles().Install(&Shell, &gEfiShellProtocolGuid, EFI_NATIVE_INTERFACE, &Protocol_) != EFI_SUCCESS) {
    Fatal("EFI_SHELL_PROTOCOL cannot be installed on the shell's image handle");
  }
}

void ShellModel::Leave() {
  if (Depth_ == 0) {
    Fatal("ShellModel::Leave without Enter");
  }
  // Uninstalled only when the outermost run ends; the ExecutionBreak event stays.
  if (--Depth_ == 0) {
    Env_.Handles().Uninstall(Env_.ShellImageHandle(), &gEfiShellProtocolGuid, &Protocol_);
  }
}

EFI_STATUS ShellModel::Execute(EFI_HANDLE* ParentImageHandle, CHAR16* CommandLine, CHAR16** Environment,
                               EFI_STATUS* StatusCode) {
  // The parent must be a loaded image; anything else is reported as a status, not stopped.
  if (ParentImageHandle == nullptr || !Env_.Images().IsLoaded(*ParentImageHandle)) {
    return EFI_INVALID_PARAMETER;
  }
  if (CommandLine == nullptr) {
    Fatal("EFI_SHELL_PROTOCOL.Execute without a command line starts an interactive shell, which is not modelled");
  }
  if (Environment != nullptr) {
    Fatal("EFI_SHELL_PROTOCOL.Execute with an environment of its own is not modelled");
  }
  const std::optional<std::u16string> Line = hostfs::BoundedText(CommandLine, hostfs::kMaxPathChars);
  if (!Line) {
    Fatal("EFI_SHELL_PROTOCOL.Execute: the command line has no end within %zu characters", hostfs::kMaxPathChars);
  }
  const EFI_STATUS Status = RunLine(*ParentImageHandle, *Line, 0);
  if (StatusCode != nullptr) {
    *StatusCode = Status;
  }
  // Execute succeeds whenever the line ran; the command's own status goes only to StatusCode, and
  // is dropped when that is NULL.
  return EFI_SUCCESS;
}

EFI_STATUS ShellModel::RunLine(EFI_HANDLE Parent, const std::u16string& Text, unsigned ScriptDepth) {
  std::u16string Line = Trimmed(Text);
  // A leading @ is removed with the blanks after it, and the recorded line lacks it.
  if (!Line.empty() && Line[0] == u'@') {
    Line = Trimmed(Line.substr(1));
  }
  const std::vector<std::u16string> Argv = Words(Line);
  // A blank line runs nothing and is not recorded.
  if (Argv.empty()) {
    return EFI_SUCCESS;
  }
  const std::string Shown = hostfs::Utf8(Line);
  if (Line.find_first_of(u"%|<>") != std::u16string::npos) {
    Fatal("EFI_SHELL_PROTOCOL.Execute(\"%s\"): variables, pipes and redirection are not modelled", Shown.c_str());
  }
  // An index, not a reference: nested lines push onto Executed_ and may move its elements. Added
  // first, so a script's line precedes the lines it runs.
  const size_t Index = Executed_.size();
  Executed_.push_back({Line, EFI_SUCCESS});

  EFI_STATUS Status;
  // Resolved before the extension is checked, so an unknown mapping stops the test even for a
  // command of neither kind.
  const Location Where = Resolve(Argv[0], Line);
  if (EndsWith(Argv[0], u".nsh")) {
    if (Argv.size() > 1) {
      Fatal("EFI_SHELL_PROTOCOL.Execute(\"%s\"): script arguments are not modelled", Shown.c_str());
    }
    Status = RunScript(Parent, Where, Line, ScriptDepth);
  } else if (EndsWith(Argv[0], u".efi")) {
    std::vector<UINT8> File;
    if (ReadVolumeFile(Env_.Handles(), Where.Volume, Where.Path, &File) != EFI_SUCCESS) {
      Fatal("EFI_SHELL_PROTOCOL.Execute(\"%s\"): no file %s on the volume", Shown.c_str(),
            hostfs::Utf8(Where.Path).c_str());
    }
    // The bytes are passed in, so LoadImage gets them from memory; the word as typed, not the
    // resolved path, becomes the application's Argv[0].
    Status = Env_.StartFromShell({File, Where.Volume, Where.Path, {Argv.begin() + 1, Argv.end()}}, Parent, Argv[0]);
  } else {
    Fatal("EFI_SHELL_PROTOCOL.Execute(\"%s\"): '%s' is neither a .nsh script nor an .efi application; the "
          "shell's own commands are not modelled",
          Shown.c_str(), hostfs::Utf8(Argv[0]).c_str());
  }
  Executed_[Index].Status = Status;
  return Status;
}

EFI_STATUS ShellModel::RunScript(EFI_HANDLE Parent, const Location& Script, const std::u16string& Line,
                                 unsigned ScriptDepth) {
  const std::string Shown = hostfs::Utf8(Line);
  // Execute's line is depth 0 and each script's lines one deeper; a script named at depth 8 stops
  // the test, so at most eight scripts nest.
  if (ScriptDepth >= kMaxScriptDepth) {
    Fatal("EFI_SHELL_PROTOCOL.Execute(\"%s\"): scripts nested deeper than %u", Shown.c_str(), kMaxScriptDepth);
  }
  std::vector<UINT8> Bytes;
  if (ReadVolumeFile(Env_.Handles(), Script.Volume, Script.Path, &Bytes) != EFI_SUCCESS) {
    Fatal("EFI_SHELL_PROTOCOL.Execute(\"%s\"): no script %s on the volume", Shown.c_str(),
          hostfs::Utf8(Script.Path).c_str());
  }
  const std::u16string Text = ScriptText(Bytes);
  EFI_STATUS Status = EFI_SUCCESS;
  size_t At = 0;
  while (At < Text.size()) {
    // CR and LF each end a line, so CRLF leaves an empty line between that is skipped; a last line
    // without either still runs.
    size_t End = Text.find_first_of(u"\r\n", At);
    End = End == std::u16string::npos ? Text.size() : End;
    const std::u16string ScriptLine = Trimmed(Text.substr(At, End - At));
    At = End + 1;
    // Blank lines and lines starting with # are skipped and not recorded.
    if (ScriptLine.empty() || ScriptLine[0] == u'#') {
      continue;
    }
    // As in the shell, a failing line does not end the script; the last
    // line's status is the script's.
    Status = RunLine(Parent, ScriptLine, ScriptDepth + 1);
  }
  return Status;
}

ShellModel::Location ShellModel::Resolve(const std::u16string& Name, const std::u16string& Line) const {
  const size_t Colon = Name.find(u':');
  if (Colon != std::u16string::npos) {
    std::u16string Path = Name.substr(Colon + 1);
    // A name with its own mapping: fs1:x.efi resolves to volume fs1 and \x.efi.
    return {MappedVolume(Name.substr(0, Colon), Line), Path.empty() || Path[0] != u'\\' ? u"\\" + Path : Path};
  }
  const size_t CurrentColon = CurrentDirectory_.find(u':');
  if (CurrentColon == std::u16string::npos) {
    Fatal("the shell's current directory \"%s\" names no mapping", hostfs::Utf8(CurrentDirectory_).c_str());
  }
  const EFI_HANDLE Volume = MappedVolume(CurrentDirectory_.substr(0, CurrentColon), Line);
  // A name from the root keeps the current volume: \a.efi stays \a.efi.
  if (!Name.empty() && Name[0] == u'\\') {
    return {Volume, Name};
  }
  // Otherwise the directory gets one leading and one trailing backslash: current FS0:tools and
  // run.efi give \tools\run.efi.
  std::u16string Directory = CurrentDirectory_.substr(CurrentColon + 1);
  if (Directory.empty() || Directory[0] != u'\\') {
    Directory.insert(Directory.begin(), u'\\');
  }
  if (Directory.back() != u'\\') {
    Directory.push_back(u'\\');
  }
  return {Volume, Directory + Name};
}

EFI_HANDLE ShellModel::MappedVolume(const std::u16string& Mapping, const std::u16string& Line) const {
  const EFI_HANDLE Volume = VolumeOfMapping(Env_, Mapping);
  // Any name VolumeOfMapping rejects, or an fsN past the volumes added, stops the test.
  if (Volume == nullptr) {
    Fatal("EFI_SHELL_PROTOCOL.Execute(\"%s\"): no volume is mapped as %s:", hostfs::Utf8(Line).c_str(),
          hostfs::Utf8(Mapping).c_str());
  }
  return Volume;
}

const CHAR16* ShellModel::GetCurDir(const CHAR16* FileSystemMapping) {
  // NULL asks for the current directory itself.
  if (FileSystemMapping == nullptr) {
    return CurrentDirectory_.c_str();
  }
  const std::optional<std::u16string> Asked = hostfs::BoundedText(FileSystemMapping, hostfs::kMaxNameChars);
  if (!Asked) {
    // A mapping unreadable within hostfs::kMaxNameChars gets NULL.
    return nullptr;
  }
  std::u16string Mapping = Lower(*Asked);
  // Case and one trailing colon are ignored: "FS0:" and "fs0" match alike.
  if (!Mapping.empty() && Mapping.back() == u':') {
    Mapping.pop_back();
  }
  const size_t Colon = CurrentDirectory_.find(u':');
  // The current directory's own mapping returns it whole.
  if (Colon != std::u16string::npos && Lower(CurrentDirectory_.substr(0, Colon)) == Mapping) {
    return CurrentDirectory_.c_str();
  }
  if (VolumeOfMapping(Env_, Mapping) == nullptr) {
    return nullptr;
  }
  // Another valid mapping reports its root with the digits as given: fs01 gives FS01:\. The string
  // lives in OtherDirectory_, so the pointer holds until the next such call.
  OtherDirectory_ = u"FS" + Mapping.substr(2) + u":\\";
  return OtherDirectory_.c_str();
}

}  // namespace hostenv
