// The firmware's UEFI Shell as far as the applications it runs see it:
// EFI_SHELL_PROTOCOL on the shell's image handle while the shell runs a
// command (StartFromShell), with a current directory and an Execute that
// runs what the product hands it: a ".nsh" script line by line, or an
// ".efi" file loaded and started with the rest of the line as arguments.
// Every other command (the shell's own commands, variables, pipes) is not
// modelled and stops the test naming the line.
//
//   Env.Shell().SetCurrentDirectory(u"fs0:\\tools");
//   Env.StartFromShell({{}, Usb, u"\\tools\\updshell.efi", {u"-pr"}});
//   EXPECT_EQ(Env.Shell().ExecutedLines()[0].Line, u"FwUpdVossel.nsh");
#pragma once
#include <string>
#include <vector>

#include "uefi/Protocol/Shell.h"
#include "uefi/UefiSpec.h"

namespace hostenv {

class Environment;

struct ExecutedLine {
  std::u16string Line;  // as Execute got it, or as the script holds it
  EFI_STATUS Status;    // the status of the command the line ran
};

class ShellModel {
 public:
  explicit ShellModel(Environment& Env);
  ~ShellModel();
  ShellModel(const ShellModel&) = delete;
  ShellModel& operator=(const ShellModel&) = delete;

  // The shell's current directory, mapping included: "FS0:\" at the start.
  // File-system mapping fsN is the N-th volume added (from 0).
  void SetCurrentDirectory(std::u16string Directory) { CurrentDirectory_ = std::move(Directory); }
  const std::u16string& CurrentDirectory() const { return CurrentDirectory_; }

  // Every line Execute ran, script lines included, in order.
  const std::vector<ExecutedLine>& ExecutedLines() const { return Executed_; }

  // StartFromShell enters before starting an application and leaves after
  // it returns; the protocol is installed while the outermost one runs.
  void Enter();
  void Leave();
  bool IsRunning() const { return Depth_ != 0; }
  // The interface that is installed while the shell runs.
  EFI_SHELL_PROTOCOL* Protocol() { return &Protocol_; }

  // The services behind the protocol's members.
  EFI_STATUS Execute(EFI_HANDLE* ParentImageHandle, CHAR16* CommandLine, CHAR16** Environment,
                     EFI_STATUS* StatusCode);
  const CHAR16* GetCurDir(const CHAR16* FileSystemMapping);

 private:
  struct Location {
    EFI_HANDLE Volume;
    std::u16string Path;  // from the volume's root, "\" first
  };

  EFI_STATUS RunLine(EFI_HANDLE Parent, const std::u16string& Line, unsigned ScriptDepth);
  EFI_STATUS RunScript(EFI_HANDLE Parent, const Location& Script, const std::u16string& Line,
                       unsigned ScriptDepth);
  // Where a command's file lies: a mapping of its own ("fs1:\x.efi"), a
  // path from the current volume's root, or one relative to the current
  // directory.
  Location Resolve(const std::u16string& Name, const std::u16string& Line) const;
  EFI_HANDLE MappedVolume(const std::u16string& Mapping, const std::u16string& Line) const;

  Environment& Env_;
  EFI_SHELL_PROTOCOL Protocol_;
  std::u16string CurrentDirectory_ = u"FS0:\\";
  std::u16string OtherDirectory_;  // what GetCurDir gave for another mapping
  std::vector<ExecutedLine> Executed_;
  unsigned Depth_ = 0;
};

}  // namespace hostenv
