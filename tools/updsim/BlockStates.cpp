/*
 * Turns what the simulated BIOS saw into one state per erase block of the flash part. ReadWalk
 * makes a single pass over the call log. It records, per block, whether a call touched it after
 * the start-of-write notice, whether an answered 14h read it, and which 15h wrote it last. It also
 * notes whether the notice came at all and whether a failure was reported. ClassifyBlocks then
 * walks the flash blocks in address order and gives each block one of these states: torn, the
 * outcome of its last 15h, changed without a 15h, equal, or kept for reasons not yet known. The
 * walk counts as failed only once every block has been classed, so a second pass explains the kept
 * blocks by region rules, or as not reached.
 */
#include "tools/updsim/BlockStates.h"

#include <cstring>

#include "tools/updsim/BlockCalls.h"
#include "tools/updsim/RomRegions.h"

namespace updsim {

namespace {
constexpr UINT8 kCustomization2 = 0x1A;
constexpr UINT8 kAfterFlashing = 2;
constexpr UINT8 kFlashFailed = 2;

// What the log says of one block.
struct BlockCalls {
  bool Touched = false;     // a block call reached it after the start-of-write notice
  bool Read = false;        // and a 14h of it answered: the engine compared it
  UINTN LastWrite = 0;      // log index + 1 of the last 15h on it; 0: none
};

struct Walk {
  bool Started = false;     // the start-of-write notice came
  bool ReportedFailure = false;  // 1Ah after flashing with status 2
  UINT32 LastAddress = 0;   // the block the walk touched last
  std::vector<BlockCalls> Blocks;
};

// A read that came back with data: 00h, or 2Ah with zeros where the ME
// region is locked.
bool Answered(const SIM_BIOS_LOG_ENTRY& Read) {
  return CallStatus(Read) == SIM_BIOS_STATUS_SUCCESS || CallStatus(Read) == SIM_BIOS_STATUS_ME_LOCKED;
}

// Writes count whether or not the notice came yet, so a 15h before it still sets LastWrite.
// Touched and Read only count from the notice on. A later 15h replaces an earlier one: 15h calls
// at log indexes 3 and 8 on block 2 leave LastWrite 9.
Walk ReadWalk(const SIM_BIOS& Bios) {
  Walk walk;
  walk.Blocks.resize(Bios.Flash.BlockCount);
  for (UINTN i = 0; i < Bios.Log.Count; i++) {
    const SIM_BIOS_LOG_ENTRY& entry = *SimBiosLogEntry(&Bios.Log, i);
    walk.Started = walk.Started || IsStartOfWrite(entry);
    // The report only counts when the call was served, the low byte of ECX is 2 (after flashing)
    // and the next byte is 2 (failed).
    if (entry.SubFunction == kCustomization2 && entry.Outcome == SIM_BIOS_SERVED &&
        UINT8(entry.In.Ecx) == kAfterFlashing && UINT8(entry.In.Ecx >> 8) == kFlashFailed) {
      walk.ReportedFailure = true;
    }
    if (!IsBlockCall(entry)) {
      continue;
    }
    // A call whose range spans several blocks marks each of them.
    ForEachBlockIn(Bios.Flash, entry.In.Edi, entry.In.Ecx, [&](const SIM_FLASH_BLOCK& Block) {
      if (walk.Started) {
        walk.Blocks[Block.Index].Touched = true;
        // The OR keeps Read set once any answered 14h reached the block, even if a later read of
        // it failed.
        walk.Blocks[Block.Index].Read |= entry.SubFunction == kReadBlockCall && Answered(entry);
        // This is the block touched last in log order, not the highest address the walk reached.
        walk.LastAddress = Block.Address;
      }
      if (entry.SubFunction == kWriteBlockCall) {
        walk.Blocks[Block.Index].LastWrite = i + 1;
      }
    });
  }
  return walk;
}

// The state its last 15h left a block in.
BlockState WrittenState(const SIM_BIOS_LOG& Log, UINTN WriteIndex) {
  const SIM_BIOS_LOG_ENTRY& write = *SimBiosLogEntry(&Log, WriteIndex);
  if (CallStatus(write) == SIM_BIOS_STATUS_WRITE_SKIPPED) {
    return BlockState::SkippedByBios;
  }
  if (CallStatus(write) != SIM_BIOS_STATUS_SUCCESS) {
    return BlockState::Failed;
  }
  // A success alone only means Written. It becomes Verified or Failed only when the very next
  // block call is a read of the same range, whose bytes are then compared with the write's.
  const UINTN next = NextBlockCall(Log, WriteIndex);
  if (next == Log.Count || !ReadsSameRange(write, *SimBiosLogEntry(&Log, next))) {
    return BlockState::Written;
  }
  return IsReadBack(write, *SimBiosLogEntry(&Log, next)) ? BlockState::Verified : BlockState::Failed;
}

// Offsets are summed in 64 bits. A block that lies past the end of either image counts as
// unchanged, not as changed.
bool Changed(fileio::ByteView Before, fileio::ByteView After, UINT32 Offset, UINT32 Size) {
  return UINT64(Offset) + Size <= Before.size() && UINT64(Offset) + Size <= After.size() &&
         std::memcmp(Before.data() + Offset, After.data() + Offset, Size) != 0;
}

// Both ends are inclusive. Range.End is the last byte, and the block's last byte is Address + Size
// - 1, computed in 64 bits.
bool InRange(const RomRange& Range, const SIM_FLASH_BLOCK& Block) {
  return Block.Address <= Range.End && Range.Start <= UINT64(Block.Address) + Block.Size - 1;
}

// A negative Type matches any region type. The first match in the order of Regions wins.
const RomRegion* FirstOverlap(const std::vector<RomRegion>& Regions, RegionKind Kind, const SIM_FLASH_BLOCK& Block,
                              int Type = -1) {
  for (const RomRegion& region : Regions) {
    if (region.Kind == Kind && (Type < 0 || region.Type == Type) && Overlaps(region, Block.Address, Block.Size)) {
      return &region;
    }
  }
  return nullptr;
}

// A descriptor region the walk passed without touching any of its blocks:
// the update did not select it. After a failed walk only the regions
// wholly below where it stopped can tell.
bool IsUnselected(const RomRegion& Region, const SIM_BIOS& Bios, const Walk& Walk, bool WalkFailed) {
  // A region that reaches past LastAddress may hold blocks the walk would have touched had it gone
  // on, so it cannot be called unselected. For example, with LastAddress 0x2000, a region at
  // 0x1000 of size 0x2000 ends at 0x3000 and is skipped.
  if (WalkFailed && UINT64(Region.Start) + Region.Size > Walk.LastAddress) {
    return false;
  }
  bool touched = false;
  ForEachBlockIn(Bios.Flash, Region.Start, Region.Size,
                 [&](const SIM_FLASH_BLOCK& Block) { touched = touched || Walk.Blocks[Block.Index].Touched; });
  return !touched;
}

// Why the walk left Block alone.
void ExplainKept(const SIM_BIOS& Bios, const std::vector<RomRegion>& Regions, const Walk& Walk, bool WalkFailed,
                 const SIM_FLASH_BLOCK& Block, BlockInfo* Info) {
  // The order of the rules is the order of precedence: a block in both a private and a protected
  // region is KeptPrivate.
  static const struct {
    RegionKind Kind;
    int Type;
    BlockState State;
  } kRules[] = {{RegionKind::Private, -1, BlockState::KeptPrivate},
                {RegionKind::Protected, -1, BlockState::KeptProtected},
                {RegionKind::Whole, kNvStorageType, BlockState::KeptNvStorage}};
  for (const auto& rule : kRules) {
    if (const RomRegion* region = FirstOverlap(Regions, rule.Kind, Block, rule.Type)) {
      Info->State = rule.State;
      Info->Keeper = region->Name;
      return;
    }
  }
  for (const RomRegion& region : Regions) {
    if (region.Kind == RegionKind::Descriptor && Overlaps(region, Block.Address, Block.Size) &&
        IsUnselected(region, Bios, Walk, WalkFailed)) {
      Info->State = BlockState::KeptUnselected;
      Info->Keeper = region.Name;
      return;
    }
  }
  // With no map to name it, a block after a failed walk is put down to the stop, otherwise it
  // stays unexplained.
  Info->State = WalkFailed ? BlockState::NotReached : BlockState::KeptUnexplained;
}
}  // namespace

const char* BlockStateText(BlockState State) {
  // Indexed by the enum's value, so the texts must stay in the enum's order; kBlockStateCount
  // sizes the array.
  static const char* const kTexts[kBlockStateCount] = {
      "not written: no write began",
      "left alone: equal",
      "written and verified",
      "written, not read back",
      "left alone by the BIOS (29h)",
      "kept: private region",
      "kept: protected region",
      "kept: NV storage",
      "kept: region not selected",
      "left alone: no BIOS map names it",
      "not reached: the write stopped before",
      "changed, not by a 15h write",
      "failed",
      "torn by a power cut",
  };
  return kTexts[size_t(State)];
}

std::vector<BlockInfo> ClassifyBlocks(const SIM_BIOS& Bios, fileio::ByteView RomBefore,
                                      fileio::ByteView RomAfter, const std::optional<RomRange>& TornWrite) {
  const Walk walk = ReadWalk(Bios);
  const std::vector<RomRegion> regions = ProfileRegions(Bios.Profile);
  std::vector<BlockInfo> blocks;
  // A power cut ends the walk wherever it was, with no report after it.
  bool walkFailed = walk.ReportedFailure || TornWrite.has_value() || SimBiosPoweredOff(&Bios);
  SIM_FLASH_BLOCK block;
  // Each next block is looked up at the end of the previous one. The loop stops when no block is
  // found there or when that end would pass the 32-bit address space.
  for (bool more = SimFlashFindBlock(&Bios.Flash, Bios.Flash.RomBase, &block); more;
       more = UINT64(block.Address) + block.Size <= 0xFFFFFFFFull &&
              SimFlashFindBlock(&Bios.Flash, block.Address + block.Size, &block)) {
    // Idle stays when none of the cases below applies, that is when there was no start notice and
    // the block neither was written nor changed.
    BlockInfo info{block.Address, block.Size, BlockState::Idle, {}};
    const BlockCalls& calls = walk.Blocks[block.Index];
    // The order of the checks is the precedence: a tear beats the log, a 15h beats a ROM
    // comparison, and a comparison beats the walk's own view.
    if (TornWrite && InRange(*TornWrite, block)) {
      info.State = BlockState::Torn;
    } else if (calls.LastWrite != 0) {
      info.State = WrittenState(Bios.Log, calls.LastWrite - 1);
    } else if (Changed(RomBefore, RomAfter, block.Address - Bios.Flash.RomBase, block.Size)) {
      info.State = BlockState::ChangedElsewhere;
    } else if (walk.Started) {
      info.State = calls.Read ? BlockState::Equal : BlockState::KeptUnexplained;
    }
    // A failed block makes the walk failed for every block, including the ones classed before it.
    // This is why kept blocks are explained only in the second pass.
    walkFailed = walkFailed || info.State == BlockState::Failed;
    blocks.push_back(info);
  }
  for (BlockInfo& info : blocks) {
    if (info.State == BlockState::KeptUnexplained) {
      SIM_FLASH_BLOCK kept;
      // BlockInfo keeps only address and size. The block is looked up again for its Index, which
      // ExplainKept needs for the walk's entries.
      SimFlashFindBlock(&Bios.Flash, info.Address, &kept);
      ExplainKept(Bios, regions, walk, walkFailed, kept, &info);
    }
  }
  return blocks;
}

}  // namespace updsim
