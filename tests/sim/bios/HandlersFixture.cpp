/*
 * Implements the fixture's helpers: little-endian readers, a restart that registers the standard
 * handlers on a fresh BIOS and raises the log's keep limit, writers of the 10h and 11h request
 * blocks into the arena, and a copy of a staged buffer's kept bytes out of the log. SetUp calls
 * Restart, so each test starts on the small profile, and a test needing another profile calls
 * Restart again.
 */
#include "HandlersFixture.h"

#include <cstring>

namespace simbios_test {

// Little-endian read: bytes 44 33 give 0x3344, and Le32 joins two halves low first, so 44 33 22 11
// gives 0x11223344.
UINT16 Le16(const UINT8* at) { return UINT16(at[0] | (at[1] << 8)); }
UINT32 Le32(const UINT8* at) { return UINT32(Le16(at)) | (UINT32(Le16(at + 2)) << 16); }

void SimBiosHandlersTest::SetUp() {
  // Base setup runs first, so Restart builds its BIOS on whatever the base fixture prepared.
  SimBiosTest::SetUp();
  Restart(SmallProfile());
}

void SimBiosHandlersTest::Restart(const SIM_BIOS_PROFILE& profile) {
  Start(profile);
  SimBiosRegisterStandardHandlers(bios_.get());
  // Room for the largest call: 13h stages two 64 KiB blocks.
  SimBiosLogSetKeepLimit(&bios_->Log, 0x20000);
}

void SimBiosHandlersTest::PutToolInformation(UINT32 address) {
  // The whole 1024-byte block is zeroed before the 18-byte header goes in, so no earlier contents
  // survive past the header.
  std::memset(Arena(address), 0, 1024);
  std::memcpy(Arena(address), "$VER\x04\x00" "13p$TELUX209", 18);
}

void SimBiosHandlersTest::PutPlatformInfoRequest(UINT32 address) {
  std::memset(Arena(address), 0, 4096);
  // The four bytes after the signature, 00 10 00 00, read as 4096 little-endian, the size of the
  // block zeroed just before.
  std::memcpy(Arena(address), "$BUFFER_\x00\x10\x00\x00", 12);
}

std::vector<UINT8> SimBiosHandlersTest::Kept(const SIM_BIOS_STAGED& staged) {
  // Copies exactly KeptLength bytes from the log's storage for this staged buffer.
  const UINT8* bytes = SimBiosLogStagedBytes(&bios_->Log, &staged);
  return std::vector<UINT8>(bytes, bytes + staged.KeptLength);
}

}  // namespace simbios_test
