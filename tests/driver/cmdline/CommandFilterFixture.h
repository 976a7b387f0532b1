// The driver against a simulated platform whose handshake reports a given
// command filter, for the checks of the command line and of the settings.
#pragma once
#include <string>
#include <vector>

#include "tests/driver/init/PlatformFixture.h"

namespace cmdlinetest {

class CommandFilterTest : public inittest::PlatformTest {
 protected:
  // A platform on legacy-8m whose handshake reports Bits (no filter at all
  // when empty), asked for anew; the console and the log from then on are
  // what Screen and FilterLog show.
  void UseFilter(const std::vector<UINT8>& Bits);
  // A platform on a shipped profile, asked for anew.
  void UseFilterProfile(const std::string& Name);
  std::string RawScreen() { return Env.Screen().RawTranscript(); }
  std::string FilterLog() const { return Log("usb").substr(FilterLogMark); }

 private:
  void Handshake(const SIM_BIOS_PROFILE& Profile);
  bool TransportReady = false;
  size_t FilterLogMark = 0;
};

// Bits: every byte Fill, then bit Bit of byte Byte set (Set) or cleared.
std::vector<UINT8> FilterBits(UINT8 Fill, UINT8 Byte, UINT8 Bit, bool Set);

}  // namespace cmdlinetest
