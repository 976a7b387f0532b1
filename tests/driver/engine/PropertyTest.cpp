// The legacy update over random platforms: a random erase-block map, random
// protected and private regions, random forced region types, random changed
// blocks, sometimes a BVDT region and sometimes a block that never
// verifies. Whatever is drawn, reserved blocks keep their bytes and are
// never written, every other block ends as the image has it, BVDT blocks
// are written last, and a block that fails to verify makes the update fail.
#include <algorithm>
#include <cstring>
#include <random>

#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/engine/Plan.h"
#include "sim/bios/Flash.h"
#include "tests/driver/engine/PlanFixture.h"

namespace {
using namespace plantest;

struct SPAN {
  UINT32 Offset;
  UINT32 Size;
};

struct DRAWN_REGION {
  UINT8 Type;
  SPAN Span;
};

// What one seed draws; the profile edit reads it.
struct DRAWN_PLATFORM {
  std::vector<SPAN> Blocks;
  std::vector<SIM_BIOS_BLOCK_RUN> Runs;
  std::vector<DRAWN_REGION> Protected;
  std::vector<SPAN> Private;
  bool HasBvdt = false;
  SPAN Bvdt{};  // whole blocks
};

DRAWN_PLATFORM gDrawn;

const UINT8 kProtectedTypes[] = {0x02, 0x04, 0x05, 0x0B};

void UseDrawnPlatform(SIM_BIOS_PROFILE* Profile) {
  Profile->BlockRunCount = UINT32(gDrawn.Runs.size());
  std::copy(gDrawn.Runs.begin(), gDrawn.Runs.end(), Profile->BlockRuns);
  Profile->ProtectedMap.Count = 0;
  for (const DRAWN_REGION& region : gDrawn.Protected) {
    Profile->ProtectedMap.Entries[Profile->ProtectedMap.Count++] =
        SIM_BIOS_MAP_ENTRY{region.Type, {}, kBase + region.Span.Offset, region.Span.Size, 0};
  }
  Profile->PrivateMap.Count = 0;
  for (const SPAN& span : gDrawn.Private) {
    Profile->PrivateMap.Entries[Profile->PrivateMap.Count++] = SIM_BIOS_MAP_ENTRY{0, {}, kBase + span.Offset, span.Size, 0};
  }
  if (gDrawn.HasBvdt) {
    // "OEM Data": where the engine looks for the BVDT on the flash part.
    Profile->WholeMap.Entries[Profile->WholeMap.Count++] =
        SIM_BIOS_MAP_ENTRY{0x0A, {}, kBase + gDrawn.Bvdt.Offset, gDrawn.Bvdt.Size, 0};
  }
}

bool Overlaps(const SPAN& Block, const SPAN& Region) {
  return Block.Offset < Region.Offset + Region.Size && Region.Offset < Block.Offset + Block.Size;
}

class LegacyUpdatePropertyTest : public PlanTest, public testing::WithParamInterface<UINT32> {
 protected:
  // Blocks of 1, 2, 4 and 8 KiB, each aligned to its size, in runs.
  void DrawBlockMap() {
    const UINT32 sizes[] = {0x400, 0x800, 0x1000, 0x2000};
    UINT32 offset = 0;
    while (offset < kRomSize) {
      UINT32 size = 0x400;
      if (gDrawn.Runs.size() < SIM_BIOS_MAX_BLOCK_RUNS - 1) {
        std::vector<UINT32> fitting;
        for (UINT32 s : sizes) {
          if (offset % s == 0 && offset + s <= kRomSize) {
            fitting.push_back(s);
          }
        }
        size = fitting[Pick(UINT32(fitting.size()))];
      }
      UINT32 count = gDrawn.Runs.size() < SIM_BIOS_MAX_BLOCK_RUNS - 1 ? 1 + Pick(std::min<UINT32>(12, (kRomSize - offset) / size))
                                                                       : (kRomSize - offset) / size;
      if (!gDrawn.Runs.empty() && gDrawn.Runs.back().BlockSize == size) {
        gDrawn.Runs.back().Count += count;
      } else {
        gDrawn.Runs.push_back(SIM_BIOS_BLOCK_RUN{count, size});
      }
      for (UINT32 i = 0; i < count; i++, offset += size) {
        gDrawn.Blocks.push_back(SPAN{offset, size});
      }
    }
  }

  // Anywhere in the ROM, not aligned to blocks.
  SPAN DrawRegion() {
    UINT32 offset = Pick(kRomSize);
    return SPAN{offset, 1 + Pick(std::min<UINT32>(0x3000, kRomSize - offset))};
  }

  void Draw(UINT32 Seed) {
    Random.seed(Seed);
    gDrawn = DRAWN_PLATFORM{};
    DrawBlockMap();
    for (UINT32 n = Pick(4); n > 0; n--) {
      gDrawn.Protected.push_back(DRAWN_REGION{kProtectedTypes[Pick(sizeof(kProtectedTypes))], DrawRegion()});
    }
    for (UINT32 n = Pick(3); n > 0; n--) {
      gDrawn.Private.push_back(DrawRegion());
    }
    gDrawn.HasBvdt = Pick(2) == 1;
    if (gDrawn.HasBvdt) {
      UINT32 first = Pick(UINT32(gDrawn.Blocks.size()));
      UINT32 last = std::min<UINT32>(first + Pick(2), UINT32(gDrawn.Blocks.size()) - 1);
      gDrawn.Bvdt = SPAN{gDrawn.Blocks[first].Offset, gDrawn.Blocks[last].Offset + gDrawn.Blocks[last].Size - gDrawn.Blocks[first].Offset};
    }
  }

  UINT32 Pick(UINT32 Bound) { return UINT32(Random() % Bound); }

  bool IsReserved(const SPAN& Block) const {
    for (const DRAWN_REGION& region : gDrawn.Protected) {
      if (gOptions.ForceTypeTable[region.Type] != 1 && Overlaps(Block, region.Span)) {
        return true;
      }
    }
    return std::any_of(gDrawn.Private.begin(), gDrawn.Private.end(), [&](const SPAN& s) { return Overlaps(Block, s); });
  }

  bool Same(const std::vector<UINT8>& A, const std::vector<UINT8>& B, const SPAN& Block) const {
    return std::equal(A.begin() + Block.Offset, A.begin() + Block.Offset + Block.Size, B.begin() + Block.Offset);
  }

  UINT32 IndexOf(UINT32 Address) const {
    UINT32 offset = Address - kBase;
    for (UINT32 i = 0; i < gDrawn.Blocks.size(); i++) {
      if (gDrawn.Blocks[i].Offset == offset) {
        return i;
      }
    }
    ADD_FAILURE() << "15h at " << std::hex << Address << " starts no block";
    return 0;
  }

  std::mt19937 Random;
};

TEST_P(LegacyUpdatePropertyTest, ReservedBlocksKeptOthersWrittenBvdtLastFaultsReported) {
  Draw(GetParam());
  StartPlan(UseDrawnPlatform);
  // The debug log would take most of the run; the checks read the flash part
  // and the BIOS's call log only.
  SetDebugSwitch(FALSE);
  gSettings.Log_file.Flag = 0;
  if (gDrawn.HasBvdt) {
    UINT32 at = gDrawn.Bvdt.Offset + Pick(gDrawn.Bvdt.Size - 5);
    for (std::vector<UINT8>* image : {&Rom, &OldRom, &NewImage}) {
      std::memcpy(image->data() + at, "$BVDT", 5);
    }
  }
  for (UINT8 type : kProtectedTypes) {
    gOptions.ForceTypeTable[type] = UINT8(Pick(3) == 0);
  }
  std::vector<bool> changed;
  for (const SPAN& block : gDrawn.Blocks) {
    changed.push_back(Pick(3) != 0);
    for (UINT32 i = block.Offset; changed.back() && i < block.Offset + block.Size; i++) {
      NewImage[i] = UINT8(OldRom[i] ^ (0x5A + (i & 0x0F)));
    }
  }
  std::vector<UINT32> writable;
  for (UINT32 i = 0; i < gDrawn.Blocks.size(); i++) {
    if (!IsReserved(gDrawn.Blocks[i])) {
      writable.push_back(i);
    }
  }
  const bool fault = !writable.empty() && Pick(4) == 0;
  if (fault) {
    ASSERT_TRUE(SimFlashAddCorruptReads(&Bios->Flash, kBase + gDrawn.Blocks[writable[Pick(UINT32(writable.size()))]].Offset, 1000));
  }

  const BOOLEAN done = FuncUpdate_via15h(NewImage.data(), kRomSize);

  EXPECT_EQ(done, fault ? FALSE : TRUE);
  std::vector<UINT32> order;
  for (const SIM_BIOS_LOG_ENTRY& entry : Entries(0x15)) {
    order.push_back(IndexOf(entry.In.Edi));
  }
  bool bvdtSeen = false;
  for (UINT32 index : order) {
    const bool bvdt = gDrawn.HasBvdt && Overlaps(gDrawn.Blocks[index], gDrawn.Bvdt);
    EXPECT_FALSE(bvdtSeen && !bvdt) << "block " << index << " written after a BVDT block";
    bvdtSeen = bvdtSeen || bvdt;
  }
  for (UINT32 i = 0; i < gDrawn.Blocks.size(); i++) {
    const SPAN& block = gDrawn.Blocks[i];
    if (IsReserved(block)) {
      EXPECT_TRUE(Same(Rom, OldRom, block)) << "reserved block " << i;
      EXPECT_EQ(std::count(order.begin(), order.end(), i), 0) << "reserved block " << i;
      EXPECT_EQ(Bios->Flash.Blocks[i].Erases + Bios->Flash.Blocks[i].Programs, 0u) << "reserved block " << i;
    } else if (!fault) {
      EXPECT_TRUE(Same(Rom, NewImage, block)) << "block " << i;
      EXPECT_EQ(std::count(order.begin(), order.end(), i), changed[i] ? 1 : 0) << "block " << i;
    } else {
      // Stopped: each block holds either its old or its new bytes.
      EXPECT_TRUE(Same(Rom, NewImage, block) || Same(Rom, OldRom, block)) << "block " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LegacyUpdatePropertyTest, testing::Range(1u, 41u));

}  // namespace
