/*
 * Sets up the block engine's simulated platform and reads back what the tests check. StartPlatform
 * builds a profile with one run of kBlocks equal blocks and fills the ROM with a pattern. It asks
 * platform info and 13h, then clears the BIOS call log and flash counters and notes where the
 * debug log ends. Counts and EngineLog therefore cover only the test's own steps. Change alters
 * NewImage against OldRom. ReadsAt and WriteOrder read the logged 14h and 15h calls, and StatusMap
 * scrapes the status columns from the debug log.
 */
#include "tests/driver/engine/EngineFixture.h"

#include <algorithm>
#include <regex>

#include "driver/rom/FlashPart.h"
#include "driver/smi/Platform.h"

namespace enginetest {

// Edit runs after the defaults and block layout are set, so it can override either.
void BlockEngineTest::StartPlatform(void (*Edit)(SIM_BIOS_PROFILE*)) {
  SIM_BIOS_PROFILE profile{};
  SimBiosProfileSetDefaults(&profile);
  profile.RomSize = kRomSize;
  profile.BlockRunCount = 1;
  profile.BlockRuns[0] = {kBlocks, kBlock};
  if (Edit != nullptr) {
    Edit(&profile);
  }
  UseProfile(profile);
  OldRom.resize(kRomSize);
  for (UINT32 i = 0; i < kRomSize; i++) {
    // The block term makes neighbouring blocks differ: byte 0 is 5, while byte 0x400 is (0x400 *
    // 31 + 1 + 5) mod 256 = 6.
    OldRom[i] = UINT8(i * 31 + i / kBlock + 5);
  }
  std::copy(OldRom.begin(), OldRom.end(), Rom.begin());
  NewImage = OldRom;
  Ready();
  UINT8 info[PLATFORM_INFO_SIZE];
  ASSERT_TRUE(SMI_GetPlatformInfo(info));
  ASSERT_TRUE(FuncTelux_13h());
  // Cleared after the setup calls, so those calls do not count toward the test's reads, writes or
  // program counts.
  SimBiosLogClear(&Bios->Log);
  SimFlashResetCounters(&Bios->Flash);
  LogStart = Log("usb").size();
}

void BlockEngineTest::Change(const std::vector<UINT32>& Blocks) {
  for (UINT32 block : Blocks) {
    for (UINT32 i = block * kBlock; i < (block + 1) * kBlock; i++) {
      // XOR with a non-zero mask changes every byte, so each changed block differs from OldRom
      // throughout.
      NewImage[i] = UINT8(OldRom[i] ^ 0x5A);
    }
  }
}

void BlockEngineTest::ChangeAll() {
  for (UINT32 i = 0; i < kBlocks; i++) {
    Change({i});
  }
}

std::vector<UINT8> BlockEngineTest::ImageBlock(const std::vector<UINT8>& Image, UINT32 Block) const {
  return std::vector<UINT8>(Image.begin() + Block * kBlock, Image.begin() + (Block + 1) * kBlock);
}

std::vector<UINT8> BlockEngineTest::RomBlock(UINT32 Block) const { return ImageBlock(Rom, Block); }

UINT32 BlockEngineTest::ReadsAt(UINT32 Address) const {
  UINT32 count = 0;
  for (const SIM_BIOS_LOG_ENTRY& entry : Entries(0x14)) {
    count += entry.In.Edi == Address ? 1 : 0;
  }
  return count;
}

std::vector<UINT32> BlockEngineTest::WriteOrder() const {
  std::vector<UINT32> order;
  for (const SIM_BIOS_LOG_ENTRY& entry : Entries(0x15)) {
    // Turns the logged write address back into a block: (0xfffe0c00 - 0xfffe0000) / 0x400 = 3.
    order.push_back((entry.In.Edi - kBase) / kBlock);
  }
  return order;
}

std::string BlockEngineTest::StatusMap() const {
  // "[ offset ] address:   reserved    status    ..." with each column
  // "xxxxxxxx - xxxxxxxx".
  static const std::regex line(R"(\[ +[0-9a-f]+ \] [0-9a-f]{8}: +(\S{8} - \S{8}) +(\S{8}) - (\S{8}))");
  std::string log = EngineLog();
  std::string map;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
    // Groups 2 and 3 are the two eight-character halves of the status column, so each matched line
    // adds sixteen characters. The reserved column in group 1 is ignored.
    map += (*it)[2].str() + (*it)[3].str();
  }
  return map;
}

}  // namespace enginetest
