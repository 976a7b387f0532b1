// 13h: the flash-part information and the erase-block map, consistent
// with the flash model, and the knobs that make the map oversized.
#include <cstring>
#include <string>
#include <vector>

#include "HandlersFixture.h"

namespace simbios_test {
namespace {

class SimBiosFlashPartTest : public SimBiosHandlersTest {
 protected:
  // Sends 13h with the map buffer at kS2 and the info buffer at kS1; the staged log records kS1 as
  // EDI and kS2 as ESI.
  HW_SMI_REGISTERS Ask() { return Smi(Call(0x13, 0, kS2, kS1)); }
  // The block map as (size in 256-byte units, times) pairs, up to its end.
  std::vector<std::pair<UINT16, UINT16>> BlockMap() {
    std::vector<std::pair<UINT16, UINT16>> map;
    // Reads 4-byte entries, each a little-endian size then count, and stops at a size of 0xFFFF or
    // 0, or at the end of the 64 KiB buffer.
    for (UINT32 at = kS2; at < kS2 + 0x10000; at += 4) {
      UINT16 size = Le16(Arena(at));
      if (size == 0xFFFF || size == 0) {
        break;
      }
      map.push_back({size, Le16(Arena(at + 2))});
    }
    return map;
  }
  // One run of romSize / blockSize equal blocks; for example, 0x800000 / 0x1000 gives 2048 blocks
  // of 4 KiB.
  SIM_BIOS_PROFILE Uniform(UINT32 romSize, UINT32 blockSize) {
    SIM_BIOS_PROFILE profile = SmallProfile();
    profile.RomSize = romSize;
    profile.BlockRunCount = 1;
    profile.BlockRuns[0] = {romSize / blockSize, blockSize};
    return profile;
  }
};

TEST_F(SimBiosFlashPartTest, ThirteenHDescribesThePartAndItsEraseBlocks) {
  // Both buffers are filled with 0xEE first, so the zero checks below show that the handler clears
  // all 64 KiB of each, not just the bytes it fills.
  std::fill_n(Arena(kS1), 0x10000, 0xEE);
  std::fill_n(Arena(kS2), 0x10000, 0xEE);
  HW_SMI_REGISTERS out = Smi(Call(0x13, 0, kS2, kS1));

  EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(out));
  const UINT8* info = Arena(kS1);
  EXPECT_EQ(0, info[0]);  // 64 KiB
  // The info buffer holds a 31-byte zero-padded vendor string at offset 1, a 32-byte part name at
  // 32, an ID at 64 and the ROM size at 68, with zeros from 72 on.
  EXPECT_EQ(std::string("Winbond") + std::string(24, '\0'), std::string(reinterpret_cast<const char*>(info + 1), 31));
  EXPECT_EQ(std::string("W25Q64") + std::string(26, '\0'), std::string(reinterpret_cast<const char*>(info + 32), 32));
  EXPECT_EQ(0xEF4017u, Le32(info + 64));
  EXPECT_EQ(kRomSize, Le32(info + 68));
  EXPECT_EQ(std::vector<UINT8>(0x10000 - 72, 0), Bytes(kS1 + 72, 0x10000 - 72));
  // Eight 4 KiB blocks, then two of 16 KiB, then the end.
  EXPECT_EQ((std::vector<UINT8>{0x10, 0x00, 0x08, 0x00, 0x40, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x00, 0x00}),
            Bytes(kS2, 12));
  EXPECT_EQ(std::vector<UINT8>(0x10000 - 12, 0), Bytes(kS2 + 12, 0x10000 - 12));

  const SIM_BIOS_LOG_ENTRY* entry = LastEntry();
  // The log entry keeps full 0x10000-byte copies of both output buffers as they stood after the
  // call.
  ASSERT_EQ(2, entry->StagedCount);
  EXPECT_EQ(SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_EDI, entry->Staged[0].Which);
  EXPECT_EQ(0x10000u, entry->Staged[0].Length);
  EXPECT_EQ(Bytes(kS1, 0x10000), Kept(entry->Staged[0]));
  EXPECT_EQ(SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_ESI, entry->Staged[1].Which);
  EXPECT_EQ(Bytes(kS2, 0x10000), Kept(entry->Staged[1]));
}

// 8 MiB gives index 7 and 16 MiB gives 8, while 12 and 32 MiB have no index and answer 0xFF. When
// a profile sets both the index and the size, those values are reported instead.
TEST_F(SimBiosFlashPartTest, TheSizeIndexFollowsTheRomSizeUnlessAProfileSetsIt) {
  struct Case {
    const char* what;
    SIM_BIOS_PROFILE profile;
    UINT8 index;
    UINT32 specified;
  } cases[] = {
      {"8 MiB", Uniform(0x800000, 0x1000), 7, 0x800000},
      {"16 MiB", Uniform(0x1000000, 0x10000), 8, 0x1000000},
      {"12 MiB has no index", Uniform(0xC00000, 0x10000), 0xFF, 0xC00000},
      {"32 MiB has no index", Uniform(0x2000000, 0x10000), 0xFF, 0x2000000},
      {"index and size set", [this] {
         SIM_BIOS_PROFILE p = SmallProfile();
         p.FlashPart.SizeIndexSet = p.FlashPart.SizeSpecifiedSet = 1;
         p.FlashPart.SizeIndex = 9;
         p.FlashPart.SizeSpecified = 0x400000;
         return p;
       }(), 9, 0x400000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart(c.profile);
    ASSERT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(Ask()));
    EXPECT_EQ(c.index, *Arena(kS1));
    EXPECT_EQ(c.specified, Le32(Arena(kS1 + 68)));
  }
}

// BlocksPerEntry splits a run: 8 blocks at 3 per entry give 3, 3, 2. AnswerCount repeats the map
// from its start until it has that many entries. 0xFFFE00 / 0x100 = 0xFFFE units, one below the
// 0xFFFF end mark.
TEST_F(SimBiosFlashPartTest, TheBlockMapCanBeSplitRepeatedAndMadeTooLarge) {
  using Map = std::vector<std::pair<UINT16, UINT16>>;
  struct Case {
    const char* what;
    SIM_BIOS_PROFILE profile;
    UINT16 blocksPerEntry;
    UINT32 answerCount;
    Map expected;
  } cases[] = {
      {"split into threes", SmallProfile(), 3, 0, {{0x10, 3}, {0x10, 3}, {0x10, 2}, {0x40, 2}}},
      {"repeated to five entries", SmallProfile(), 0, 5, {{0x10, 8}, {0x40, 2}, {0x10, 8}, {0x40, 2}, {0x10, 8}}},
      {"8192 blocks in one entry", Uniform(0x2000000, 0x1000), 0, 0, {{0x10, 0x2000}}},
      {"the largest block 13h can describe", Uniform(0xFFFE00, 0xFFFE00), 0, 0, {{0xFFFE, 1}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.profile.FlashPart.BlocksPerEntry = c.blocksPerEntry;
    c.profile.FlashPart.AnswerCount = c.answerCount;
    Restart(c.profile);
    ASSERT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(Ask()));
    EXPECT_EQ(c.expected, BlockMap());
  }
}

// 20000 one-block entries would take 80000 bytes, but the 64 KiB buffer holds 16384 four-byte
// entries; the 16 guard bytes past it must keep their 0xEE.
TEST_F(SimBiosFlashPartTest, ABlockMapLargerThanTheBufferStopsAtItsEnd) {
  SIM_BIOS_PROFILE profile = Uniform(0x2000000, 0x1000);
  profile.FlashPart.BlocksPerEntry = 1;
  profile.FlashPart.AnswerCount = 20000;  // 16384 entries fill 64 KiB
  Restart(profile);
  std::fill_n(Arena(kS2 + 0x10000), 16, 0xEE);
  ASSERT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(Ask()));
  EXPECT_EQ(16384u, BlockMap().size());
  EXPECT_EQ(std::vector<UINT8>(16, 0xEE), Bytes(kS2 + 0x10000, 16));
}

}  // namespace
}  // namespace simbios_test
