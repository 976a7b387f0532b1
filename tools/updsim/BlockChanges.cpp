/*
 * Lays the profile's block runs out one after another from the ROM base to get the erase blocks.
 * It then compares two ROM images block by block, counting differing bytes, and groups changed
 * neighbours with BlockRuns.
 */
#include "tools/updsim/BlockChanges.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace updsim {

std::vector<SIM_FLASH_BLOCK> EraseBlocks(const SIM_BIOS_PROFILE& Profile) {
  std::vector<SIM_FLASH_BLOCK> blocks;
  UINT32 address = SimBiosProfileRomBase(&Profile);
  for (UINT32 r = 0; r < Profile.BlockRunCount && r < SIM_BIOS_MAX_BLOCK_RUNS; r++) {
    const SIM_BIOS_BLOCK_RUN& run = Profile.BlockRuns[r];
    for (UINT32 i = 0; i < run.Count; i++) {
      // Index is the block's place in the list, and addresses follow on without gaps. Runs past
      // SIM_BIOS_MAX_BLOCK_RUNS are ignored, whatever BlockRunCount says.
      blocks.push_back({UINT32(blocks.size()), address, run.BlockSize});
      address += run.BlockSize;
    }
  }
  return blocks;
}

std::vector<BlockChange> ListBlockChanges(const SIM_BIOS_PROFILE& Profile, fileio::ByteView Before,
                                          fileio::ByteView After) {
  const UINT32 romBase = SimBiosProfileRomBase(&Profile);
  std::vector<BlockChange> changes;
  for (const SIM_FLASH_BLOCK& block : EraseBlocks(Profile)) {
    BlockChange change;
    change.Block = block;
    const size_t first = block.Address - romBase;
    // Offsets are relative to the ROM base, and the end is clipped to the shorter image. A
    // 0x10000-byte block at base + 0x10000 with 0x18000-byte images compares only 0x8000 bytes. A
    // block wholly past the images counts 0.
    const size_t end = std::min({first + block.Size, Before.size(), After.size()});
    // Most blocks of a run are equal: one memcmp says so.
    if (first < end && std::memcmp(Before.data() + first, After.data() + first, end - first) != 0) {
      for (size_t i = first; i < end; i++) {
        // Counts bytes that differ, not bits.
        change.ChangedBytes += Before[i] != After[i] ? 1 : 0;
      }
    }
    changes.push_back(change);
  }
  return changes;
}

std::vector<BlockRun> ChangedBlockRuns(const std::vector<BlockChange>& Changes) {
  return BlockRuns(Changes, [](const BlockChange& Change) { return Change.ChangedBytes != 0; });
}

}  // namespace updsim
