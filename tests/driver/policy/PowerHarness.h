// The power check against the simulated BIOS: a platform profile with the
// power state of a case, a platform.ini text, command-line options and the
// flow kind, then the 10h handshake the check reads. What the user sees
// is read back from the screen model row by row.
#pragma once
#include <string>
#include <vector>

#include "tests/driver/init/PlatformFixture.h"
#include "uefi/UefiBaseType.h"

namespace powertest {

// The power state the BIOS reports at the 10h handshake.
struct PowerState {
  const char* Profile;  // the shipped profile: it gives the platform maker
  UINT8 AcPresent;
  UINT8 BatteryPercent;
  UINT8 BiosBound;
};

// A box as the user sees it: its rows, a "%3d%%" row filled with Bound.
struct ExpectedBox {
  const std::vector<std::string>* Rows;  // nullptr: no box
  UINT32 Bound;
};

// The boxes, typed row by row.
extern const std::vector<std::string> kE1, kE2, kE3, kE4, kW1, kW2, kW3, kW4, kW5, kW6;

class PowerTest : public inittest::PlatformTest {
 protected:
  void SetUp() override;

  // Starts the BIOS on State, takes the 10h handshake, loads Ini (nothing
  // for the defaults) and records Options; the screen is then cleared.
  void Prepare(const PowerState& State, const std::string& Ini = "",
               const std::vector<std::u16string>& Options = {});
  // The rows of Box from FirstRow on, white on red, an empty row after it
  // and the attribute back to white on black; or a screen left empty.
  void ExpectBox(const ExpectedBox& Box, UINTN FirstRow);
  std::string DebugSince(size_t Mark) const { return Log("usb").substr(Mark); }
};

}  // namespace powertest
