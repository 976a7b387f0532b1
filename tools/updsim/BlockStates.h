// What a run did to each erase block of the flash part, read from what the
// BIOS saw: its call log (the start-of-write notice, 14h reads, 15h writes
// and their statuses, the 1Ah report after flashing), its ROM maps, and the
// ROM before and after. The block engine walks the block table once: it
// reads a block to compare, writes it (15h) when it differs and reads it
// back; reserved blocks get no call at all. A block the walk left alone is
// put down to the first BIOS map that keeps it: a private region, a
// protected region, the NV storage, or a flash-descriptor region the update
// did not select (one none of whose blocks the walk touched).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "sim/bios/SimBios.h"
#include "tools/updsim/Report.h"

namespace updsim {

enum class BlockState : UINT8 {
  Idle,              // no block write began: the run wrote nothing
  Equal,             // read, found equal to the image, left alone
  Verified,          // written (15h 00h) and read back as written
  Written,           // written, not read back
  SkippedByBios,     // the BIOS answered 29h and left it alone
  KeptPrivate,       // in a private region
  KeptProtected,     // in a protected region
  KeptNvStorage,     // in the NV storage
  KeptUnselected,    // in a descriptor region the update did not select
  KeptUnexplained,   // left alone, and no BIOS map names it
  NotReached,        // the write stopped before it
  ChangedElsewhere,  // differs from the start, though no 15h wrote it
  Failed,            // its write failed, or its read-back differed
  Torn,              // a 15h was in progress on it when the run ended
};
constexpr size_t kBlockStateCount = size_t(BlockState::Torn) + 1;

struct BlockInfo {
  UINT32 Address;
  UINT32 Size;
  BlockState State;
  std::string Keeper;  // kept: the region that keeps it ("FTW State", "ME")
};

// A few words for the state, as a legend shows it.
const char* BlockStateText(BlockState State);

// One entry per erase block of Bios's flash part, in address order.
// TornWrite: the range of the 15h in progress when the run ended, if any.
std::vector<BlockInfo> ClassifyBlocks(const SIM_BIOS& Bios, fileio::ByteView RomBefore,
                                      fileio::ByteView RomAfter,
                                      const std::optional<RomRange>& TornWrite = std::nullopt);

}  // namespace updsim
