// The command-line update run whole: the real updengine loaded in the host
// UEFI environment as a shell host loads it, its setters called with an
// argument vector and a current directory, then ShellFlashMain and
// EndProgram, against the simulated BIOS of the embedded flow's platform.
// The image files and platform.ini lie on the USB volume.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/driver/flows/EmbeddedFlowFixture.h"

namespace flowtest {

class ShellFlowTest : public EmbeddedFlowTest {
 protected:
  void SetUp() override;

  // Puts Bytes on the USB volume's root as Name.
  void PutImage(const std::string& Name, const std::vector<UINT8>& Bytes) const;
  void PutIni(const std::string& Text) const { PutFile("usb", "platform.ini", Text); }

  // Loads the driver, calls the setters with Arguments (after the program
  // path) and Directory, then ShellFlashMain and EndProgram, and unloads
  // it. Returns what ShellFlashMain returned.
  bool RunShell(const std::vector<std::u16string>& Arguments, const std::u16string& Directory = u"fs0:\\");

  // What the flow's trace ended with: "<=== ShellFlashMain" and its reason.
  bool ShellEndedWith(const std::string& Reason) const;
  // Command lines that reached the shell-execute callback.
  std::vector<std::u16string> Executed;
  // Runs inside the callback, after the line is recorded (what the
  // command would find on the disk).
  std::function<void()> OnExecute;
  bool EndProgramResult = false;
};

// A flash-descriptor region on the part and in the new image's map.
void AddRegion(SIM_BIOS_PROFILE* Profile, UINT8 Type, UINT32 Offset, UINT32 Size);

}  // namespace flowtest
