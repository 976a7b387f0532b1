/*
 * Sets up each command-filter test: it loads a profile, optionally gives it filter bits, resets
 * the simulated platform and confirms the SMI handshake. Then it clears the console and records
 * the usb log length, so Screen and FilterLog show only what comes after.
 */
#include "tests/driver/cmdline/CommandFilterFixture.h"

#include <algorithm>

#include "driver/smi/Platform.h"

namespace cmdlinetest {

void CommandFilterTest::UseFilter(const std::vector<UINT8>& Bits) {
  SIM_BIOS_PROFILE profile = LoadProfile("legacy-8m");
  if (!Bits.empty()) {
    profile.Handshake.CommandFilterPresent = 1;
    std::copy(Bits.begin(), Bits.end(), profile.Handshake.CommandFilter);
  }
  Handshake(profile);
}

void CommandFilterTest::UseFilterProfile(const std::string& Name) { Handshake(LoadProfile(Name)); }

void CommandFilterTest::Handshake(const SIM_BIOS_PROFILE& Profile) {
  UseProfile(Profile);
  // The transport is made ready once per fixture; later handshakes only reset the platform.
  if (!TransportReady) {
    Ready();
    TransportReady = true;
  }
  ResetPlatform();
  ASSERT_TRUE(SMI_IsSupport());
  Env.Screen().ClearTranscripts();
  FilterLogMark = Log("usb").size();
}

std::vector<UINT8> FilterBits(UINT8 Fill, UINT8 Byte, UINT8 Bit, bool Set) {
  std::vector<UINT8> bits(8, Fill);
  if (Set) {
    // For example, Fill 0xFF with bit 1 of byte 1 cleared gives byte 1 = 0xFD.
    bits[Byte] |= UINT8(1u << Bit);
  } else {
    bits[Byte] &= UINT8(~(1u << Bit));
  }
  return bits;
}

}  // namespace cmdlinetest
