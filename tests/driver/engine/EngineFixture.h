// The block engine against a small simulated flash part: 128 erase blocks
// of 1 KiB, old contents on the part and a new image beside them, the BIOS
// switches and the block table asked as the driver asks them. Tests read
// the flash part, its per-block counters, the BIOS's call log, the debug
// log's block-status map and the screen.
#pragma once
#include <string>
#include <vector>

#include "tests/driver/init/PlatformFixture.h"

namespace enginetest {

constexpr UINT32 kBlock = 0x400;
constexpr UINT32 kBlocks = 128;
constexpr UINT32 kRomSize = kBlock * kBlocks;
constexpr UINT32 kBase = 0u - kRomSize;

class BlockEngineTest : public inittest::PlatformTest {
 protected:
  // The platform with Edit applied to its profile, OldRom on the part,
  // 11h and 13h asked, and the BIOS's call log and counters cleared.
  void StartPlatform(void (*Edit)(SIM_BIOS_PROFILE*) = nullptr);
  // NewImage gets Blocks changed against OldRom.
  void Change(const std::vector<UINT32>& Blocks);
  void ChangeAll();

  static UINT32 At(UINT32 Block) { return kBase + Block * kBlock; }
  std::vector<UINT8> RomBlock(UINT32 Block) const;
  std::vector<UINT8> ImageBlock(const std::vector<UINT8>& Image, UINT32 Block) const;
  UINT32 Programs(UINT32 Block) const { return Bios->Flash.Blocks[Block].Programs; }
  UINT32 Erases(UINT32 Block) const { return Bios->Flash.Blocks[Block].Erases; }
  // 14h calls that read from Address.
  UINT32 ReadsAt(UINT32 Address) const;
  // The blocks 15h was called for, in order.
  std::vector<UINT32> WriteOrder() const;
  // The status column of the block-status map in the debug log, one
  // character per block reported in full groups of 128.
  std::string StatusMap() const;
  // The debug log written since StartPlatform.
  std::string EngineLog() const { return Log("usb").substr(LogStart); }

  std::vector<UINT8> OldRom;
  std::vector<UINT8> NewImage;

 private:
  size_t LogStart = 0;
};

}  // namespace enginetest
