// The ROM's changes by erase block: which blocks of the flash part differ
// between two ROM images and by how many bytes, and the runs of
// neighbouring changed blocks the report gives instead of byte ranges.
#pragma once
#include <vector>

#include "sim/bios/Flash.h"
#include "sim/bios/Profile.h"
#include "tools/fileio/FileIo.h"

namespace updsim {

// The erase blocks of the profile's flash part, from the ROM base up.
std::vector<SIM_FLASH_BLOCK> EraseBlocks(const SIM_BIOS_PROFILE& Profile);

struct BlockChange {
  SIM_FLASH_BLOCK Block;
  UINT32 ChangedBytes = 0;  // 0: the block is equal
};

// One entry per erase block, in ROM order. Before and After are whole ROM
// images of the profile's size.
std::vector<BlockChange> ListBlockChanges(const SIM_BIOS_PROFILE& Profile, fileio::ByteView Before,
                                          fileio::ByteView After);

// Neighbouring blocks taken together: [Start, End] inclusive in the 4 GiB
// space, how many blocks and how many of their bytes changed.
struct BlockRun {
  UINT32 Start = 0;
  UINT32 End = 0;
  UINT32 Blocks = 0;
  UINT64 ChangedBytes = 0;
};

// Runs of the blocks for which Take is true.
template <typename TAKE>
std::vector<BlockRun> BlockRuns(const std::vector<BlockChange>& Changes, TAKE Take) {
  std::vector<BlockRun> runs;
  bool open = false;
  for (const BlockChange& change : Changes) {
    if (!Take(change)) {
      open = false;
      continue;
    }
    if (!open) {
      runs.push_back({change.Block.Address, 0, 0, 0});
      open = true;
    }
    BlockRun& run = runs.back();
    run.End = change.Block.Address + (change.Block.Size - 1);
    run.Blocks++;
    run.ChangedBytes += change.ChangedBytes;
  }
  return runs;
}

// The runs of changed blocks.
std::vector<BlockRun> ChangedBlockRuns(const std::vector<BlockChange>& Changes);

}  // namespace updsim
