// The BIOS permission checks against the simulated BIOS: a platform
// profile whose permission answers a case chooses, the 10h and 11h
// answers the checks read, a platform.ini text and command-line options.
// What the BIOS saw is read from its call log, what the user saw from the
// screen model.
#pragma once
#include <string>
#include <vector>

#include "tests/driver/init/PlatformFixture.h"
#include "uefi/UefiBaseType.h"

namespace permissiontest {

class PermissionTest : public inittest::PlatformTest {
 protected:
  void SetUp() override;

  // The legacy-8m profile, named "Simulated Platform" version "1.00.00",
  // for a case to change.
  SIM_BIOS_PROFILE Base();
  // Starts the BIOS on Profile, takes the 10h and 11h answers, loads Ini
  // (nothing for the defaults) and records Options; the screen and the
  // debug log so far are then set aside.
  void Prepare(const SIM_BIOS_PROFILE& Profile, const std::string& Ini = "",
               const std::vector<std::u16string>& Options = {});
  void Prepare() { Prepare(Base()); }

  // The kept bytes of the last call of SubFunction staged as Which
  // (SIM_BIOS_STAGED_*); empty when there is none.
  std::vector<UINT8> Staged(UINT8 SubFunction, UINT8 Which) const;
  // The screen output since Prepare, exactly as written.
  std::string Output() { return Env.Screen().RawTranscript(); }
  // The debug log since Prepare.
  std::string Debug() const { return Log("usb").substr(DebugMark); }

 private:
  size_t DebugMark = 0;
};

// Bytes from a text with its NULs, for comparing blocks.
std::vector<UINT8> Bytes(const std::string& Text);

}  // namespace permissiontest
