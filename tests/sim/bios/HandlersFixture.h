// A simulated BIOS with the standard handlers, staging buffers in its
// arena, and the request blocks the driver sends.
#pragma once
#include <vector>

#include "SimBiosFixture.h"
#include "sim/bios/handlers/StandardHandlers.h"

namespace simbios_test {

// Where the driver's two staging buffers lie, each room for 64 KiB.
constexpr UINT32 kS1 = kArenaBase + 0x1000;
constexpr UINT32 kS2 = kArenaBase + 0x20000;
// Below the arena: no buffer there translates.
constexpr UINT32 kUnmapped = kArenaBase - 0x10000;

UINT16 Le16(const UINT8* at);
UINT32 Le32(const UINT8* at);
inline UINT8 Al(const HW_SMI_REGISTERS& r) { return UINT8(r.Eax); }
inline UINT8 Ah(const HW_SMI_REGISTERS& r) { return UINT8(r.Eax >> 8); }

class SimBiosHandlersTest : public SimBiosTest {
 protected:
  void SetUp() override;
  // A fresh BIOS on Profile, with the standard handlers.
  void Restart(const SIM_BIOS_PROFILE& profile);

  // The 10h tool information block at Address, in a zeroed 1024-byte block.
  void PutToolInformation(UINT32 address);
  // The 11h request ("$BUFFER_" and its size) in a zeroed 4096-byte block.
  void PutPlatformInfoRequest(UINT32 address);

  std::vector<UINT8> Bytes(UINT32 address, UINT32 length) { return {Arena(address), Arena(address) + length}; }
  std::vector<UINT8> WholeArena() { return arena_; }
  const SIM_BIOS_LOG_ENTRY* LastEntry() { return SimBiosLogEntry(&bios_->Log, bios_->Log.Count - 1); }
  std::vector<UINT8> Kept(const SIM_BIOS_STAGED& staged);
};

}  // namespace simbios_test
