// 12h, 1Eh and 17h: the ROM maps and the flash-descriptor region maps as
// the BIOS lays them into the reply blocks, with their end markers, and
// answer counts that overfill a block.
#include <vector>

#include "HandlersFixture.h"

namespace simbios_test {
namespace {


// Builds a map with Count set to the number of entries given. With answerCount left at 0 the
// handler answers just the listed entries, as the first tests show.
SIM_BIOS_MAP Map(std::vector<SIM_BIOS_MAP_ENTRY> entries, UINT32 answerCount = 0) {
  SIM_BIOS_MAP map = {};
  map.Count = UINT32(entries.size());
  map.AnswerCount = answerCount;
  for (size_t i = 0; i < entries.size(); i++) {
    map.Entries[i] = entries[i];
  }
  return map;
}

// The bytes of one entry, little-endian, as the driver reads them.
std::vector<UINT8> Entry(std::vector<std::pair<UINT32, int>> fields) {
  // Writes each (value, width) pair low byte first over width bytes: {0x2000, 4} gives 00 20 00
  // 00, and {0xFF, 1} gives FF.
  std::vector<UINT8> bytes;
  for (auto [value, width] : fields) {
    for (int i = 0; i < width; i++) {
      bytes.push_back(UINT8(value >> (8 * i)));
    }
  }
  return bytes;
}

// Pads with zeros to the block size. The handler clears the whole reply block even though the
// arena was filled with 0xEE beforehand.
std::vector<UINT8> Concat(std::vector<std::vector<UINT8>> parts, size_t totalLength) {
  std::vector<UINT8> bytes;
  for (const auto& part : parts) {
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  bytes.resize(totalLength, 0);
  return bytes;
}

const SIM_BIOS_MAP_ENTRY kVariable = {0x02, {}, kRomBase + 0x2000, 0x2000, 0};
const SIM_BIOS_MAP_ENTRY kFactory = {0x16, {}, kBigBlock0, 0x4000, 0};
// Type 0 and no type byte in its expected layout: private-map entries are only start and length, 8
// bytes each.
const SIM_BIOS_MAP_ENTRY kPrivate = {0, {}, kRomBase + 0x3000, 0x800, 0};

class SimBiosRomMapsTest : public SimBiosHandlersTest {};

TEST_F(SimBiosRomMapsTest, TwelveHAnswersTheProtectionMapAtEdiAndThePrivateMapAtEsi) {
  SIM_BIOS_PROFILE profile = SmallProfile();
  profile.ProtectedMap = Map({kVariable, kFactory});
  profile.PrivateMap = Map({kPrivate});
  Restart(profile);
  // Both blocks are filled with 0xEE, so the zeros in the expected blocks prove the handler
  // cleared all 2048 bytes of each.
  std::fill_n(Arena(kS1), 2048, 0xEE);
  std::fill_n(Arena(kS2), 2048, 0xEE);
  HW_SMI_REGISTERS out = Smi(Call(0x12, 0, kS2, kS1));

  EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(out));
  // Protection-map entries are 9 bytes (type, start, length), and the end marker is a single FFh
  // byte.
  const std::vector<UINT8> protection =
      Concat({Entry({{0x02, 1}, {kRomBase + 0x2000, 4}, {0x2000, 4}}), Entry({{0x16, 1}, {kBigBlock0, 4}, {0x4000, 4}}),
              Entry({{0xFF, 1}})},
             2048);
  // The private map's end marker is FFh written as a full 32-bit value.
  const std::vector<UINT8> privateMap = Concat({Entry({{kRomBase + 0x3000, 4}, {0x800, 4}}), Entry({{0xFF, 4}})}, 2048);
  EXPECT_EQ(protection, Bytes(kS1, 2048));
  EXPECT_EQ(privateMap, Bytes(kS2, 2048));

  // The log keeps a copy of each reply block as it was answered, EDI's first and then ESI's.
  const SIM_BIOS_LOG_ENTRY* entry = LastEntry();
  ASSERT_EQ(2, entry->StagedCount);
  EXPECT_EQ(SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_EDI, entry->Staged[0].Which);
  EXPECT_EQ(protection, Kept(entry->Staged[0]));
  EXPECT_EQ(SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_ESI, entry->Staged[1].Which);
  EXPECT_EQ(privateMap, Kept(entry->Staged[1]));
}

TEST_F(SimBiosRomMapsTest, EmptyMapsAnswerOnlyTheirEndMarkers) {
  // Under the profile the fixture starts with, all three maps are empty, so each block holds only
  // its end marker.
  Smi(Call(0x12, 0, kS2, kS1));
  Smi(Call(0x1E, 0, 0, kS2 + 0x1000));
  EXPECT_EQ(Concat({Entry({{0xFF, 1}})}, 2048), Bytes(kS1, 2048));
  EXPECT_EQ(Concat({Entry({{0xFF, 4}})}, 2048), Bytes(kS2, 2048));
  // The whole map's end marker is type FFh, start 0 and length FFFFFFFFh; padding leaves its
  // attributes zero.
  EXPECT_EQ(Concat({Entry({{0xFF, 1}, {0, 4}, {0xFFFFFFFF, 4}})}, 4096), Bytes(kS2 + 0x1000, 4096));
}

// Whole-map entries are 13 bytes, ending with 4 bytes of attributes. An entry of type FFh with
// length 0 is copied as it is and does not end the list; only the appended marker has length
// FFFFFFFFh.
TEST_F(SimBiosRomMapsTest, OneEhAnswersTypesAttributesAndEvenEntriesOfSizeZero) {
  SIM_BIOS_PROFILE profile = SmallProfile();
  const SIM_BIOS_MAP_ENTRY pei = {0x00, {}, kBigBlock1, 0x4000, 0x80000001};
  const SIM_BIOS_MAP_ENTRY empty = {0x05, {}, 0, 0, 0};
  const SIM_BIOS_MAP_ENTRY notTheEnd = {0xFF, {}, 0, 0, 0};
  profile.WholeMap = Map({kVariable, empty, notTheEnd, pei});
  Restart(profile);
  HW_SMI_REGISTERS out = Smi(Call(0x1E, 0, 0, kS1));

  EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(out));
  const std::vector<UINT8> expected = Concat({Entry({{0x02, 1}, {kRomBase + 0x2000, 4}, {0x2000, 4}, {0, 4}}),
                                              Entry({{0x05, 1}, {0, 4}, {0, 4}, {0, 4}}),
                                              Entry({{0xFF, 1}, {0, 4}, {0, 4}, {0, 4}}),
                                              Entry({{0x00, 1}, {kBigBlock1, 4}, {0x4000, 4}, {0x80000001, 4}}),
                                              Entry({{0xFF, 1}, {0, 4}, {0xFFFFFFFF, 4}, {0, 4}})},
                                             4096);
  EXPECT_EQ(expected, Bytes(kS1, 4096));
  const SIM_BIOS_LOG_ENTRY* entry = LastEntry();
  ASSERT_EQ(1, entry->StagedCount);
  EXPECT_EQ(SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_EDI, entry->Staged[0].Which);
  EXPECT_EQ(expected, Kept(entry->Staged[0]));
}

// An answer count repeats the list from its start and stops where the
// reply block is full; the end marker follows only when it still fits.
TEST_F(SimBiosRomMapsTest, AnswerCountsRepeatTheListUpToWhatTheBlockHolds) {
  // entries and endMarker follow from blockSize and entrySize. 2048 / 9 = 227 entries (2043 bytes)
  // leaves 5 bytes, too few for a marker. 256 x 8 fills 2048 exactly, while 255 x 8 = 2040 leaves
  // room for an 8-byte marker. 4096 / 13 = 315 entries (4095 bytes) leaves 1 byte.
  struct Case {
    const char* what;
    UINT8 subFunction;
    SIM_BIOS_MAP SIM_BIOS_PROFILE::*map;
    UINT32 answerCount;
    UINT32 address;  // of the block the map lands in
    UINT32 blockSize, entrySize, entries;
    bool endMarker;
  } cases[] = {
      {"protection map, 3 of 2", 0x12, &SIM_BIOS_PROFILE::ProtectedMap, 3, kS1, 2048, 9, 3, true},
      {"protection map, more than 2048 bytes hold", 0x12, &SIM_BIOS_PROFILE::ProtectedMap, 300, kS1, 2048, 9, 227,
       false},
      {"private map, exactly 2048 bytes", 0x12, &SIM_BIOS_PROFILE::PrivateMap, 256, kS2, 2048, 8, 256, false},
      {"private map, 255 and its end", 0x12, &SIM_BIOS_PROFILE::PrivateMap, 255, kS2, 2048, 8, 255, true},
      {"whole map, past 200 entries", 0x1E, &SIM_BIOS_PROFILE::WholeMap, 210, kS1, 4096, 13, 210, true},
      {"whole map, more than 4096 bytes hold", 0x1E, &SIM_BIOS_PROFILE::WholeMap, 1000, kS1, 4096, 13, 315, false},
      {"one fewer than listed", 0x1E, &SIM_BIOS_PROFILE::WholeMap, 1, kS1, 4096, 13, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SIM_BIOS_PROFILE profile = SmallProfile();
    // The second entry's start is moved to kBigBlock0, so the two listed entries always differ and
    // the repetition check can tell which one was written where.
    profile.*c.map = c.map == &SIM_BIOS_PROFILE::PrivateMap ? Map({kPrivate, kPrivate}) : Map({kVariable, kFactory});
    (profile.*c.map).Entries[1].Start = kBigBlock0;
    (profile.*c.map).AnswerCount = c.answerCount;
    Restart(profile);
    // 0x10000 bytes of 0xEE reach past both blocks, so the check after the loop can see any write
    // beyond the block.
    std::fill_n(Arena(kS1), 0x10000, 0xEE);
    std::fill_n(Arena(kS2), 0x10000, 0xEE);
    ASSERT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(Smi(Call(c.subFunction, 0, kS2, kS1))));

    const std::vector<UINT8> block = Bytes(c.address, c.blockSize);
    const std::vector<UINT8> first(block.begin(), block.begin() + c.entrySize);
    const std::vector<UINT8> second(block.begin() + c.entrySize, block.begin() + 2 * c.entrySize);
    EXPECT_NE(first, second);
    // Entry i must equal entry i % 2, because the answer repeats the two-entry list from its
    // start.
    for (UINT32 i = 2; i < c.entries; i++) {
      EXPECT_EQ(i % 2 == 0 ? first : second,
                std::vector<UINT8>(block.begin() + i * c.entrySize, block.begin() + (i + 1) * c.entrySize))
          << i;
    }
    UINT32 used = c.entries * c.entrySize;
    if (c.endMarker) {
      const bool privateMap = c.map == &SIM_BIOS_PROFILE::PrivateMap;
      // The private map's marker is a 32-bit little-endian value; the other maps' marker is one
      // byte.
      EXPECT_EQ(0xFFu, privateMap ? Le32(&block[used]) : block[used]);
    }
    // The zero-filled tail starts after the marker when one was written, otherwise straight after
    // the last entry.
    UINT32 rest = c.endMarker ? used + c.entrySize : used;
    EXPECT_EQ(std::vector<UINT8>(c.blockSize - rest, 0), std::vector<UINT8>(block.begin() + rest, block.end()));
    EXPECT_EQ(0xEE, *Arena(c.address + c.blockSize));  // nothing past the block
  }
}

class SimBiosDescriptorRegionsTest : public SimBiosHandlersTest {
 protected:
  // The current map has three entries and the new map two, both with 1-byte attributes. The
  // request block at kS2 is zeroed, so it holds no descriptor until a test puts one there.
  void SetUp() override {
    SimBiosHandlersTest::SetUp();
    SIM_BIOS_PROFILE profile = SmallProfile();
    profile.CurrentRegions = Map({{0x00, {}, 0x0, 0x1000, 0x01}, {0x02, {}, 0x1000, 0x7000, 0x00},
                                  {0x01, {}, 0x8000, 0x8000, 0x0F}});
    profile.NewRegions = Map({{0x00, {}, 0x0, 0x1000, 0x01}, {0x01, {}, 0x1000, 0xF000, 0x0B}});
    Restart(profile);
    std::fill_n(Arena(kS1), 0x1000, 0xEE);
    std::fill_n(Arena(kS2), 4096, 0);
  }
  // Sub-function 17h with a 4096-byte request at kS2 and the reply at kS1. The log entries confirm
  // ESI is staged in and EDI is staged out.
  HW_SMI_REGISTERS Ask() { return Smi(Call(0x17, 4096, kS2, kS1)); }

  // Region entries are 10 bytes (type, start, length, 1-byte attributes), padded to the 256-byte
  // first half of the reply.
  const std::vector<UINT8> current_ = Concat({Entry({{0x00, 1}, {0x0, 4}, {0x1000, 4}, {0x01, 1}}),
                                              Entry({{0x02, 1}, {0x1000, 4}, {0x7000, 4}, {0x00, 1}}),
                                              Entry({{0x01, 1}, {0x8000, 4}, {0x8000, 4}, {0x0F, 1}}),
                                              Entry({{0xFF, 1}})},
                                             256);
};

TEST_F(SimBiosDescriptorRegionsTest, SeventeenHAnswersTheNewMapForARequestThatHoldsADescriptor) {
  // These four bytes at offset 16 of the request are what makes this request hold a descriptor.
  UINT8 signature[4] = {0x5A, 0xA5, 0xF0, 0x0F};
  std::copy(signature, signature + 4, Arena(kS2 + 16));
  const std::vector<UINT8> request = Bytes(kS2, 4096);
  EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(Ask()));

  const std::vector<UINT8> newMap = Concat({Entry({{0x00, 1}, {0x0, 4}, {0x1000, 4}, {0x01, 1}}),
                                            Entry({{0x01, 1}, {0x1000, 4}, {0xF000, 4}, {0x0B, 1}}),
                                            Entry({{0xFF, 1}})},
                                           256);
  // The reply is two 256-byte halves, the current map and then the new map; the byte at kS1 + 512
  // stays untouched.
  EXPECT_EQ(current_, Bytes(kS1, 256));
  EXPECT_EQ(newMap, Bytes(kS1 + 256, 256));
  EXPECT_EQ(0xEE, *Arena(kS1 + 512));
  const SIM_BIOS_LOG_ENTRY* entry = LastEntry();
  ASSERT_EQ(2, entry->StagedCount);
  EXPECT_EQ(SIM_BIOS_STAGED_IN | SIM_BIOS_STAGED_ESI, entry->Staged[0].Which);
  EXPECT_EQ(request, Kept(entry->Staged[0]));
  EXPECT_EQ(SIM_BIOS_STAGED_OUT | SIM_BIOS_STAGED_EDI, entry->Staged[1].Which);
  EXPECT_EQ(Bytes(kS1, 512), Kept(entry->Staged[1]));
}

TEST_F(SimBiosDescriptorRegionsTest, WithoutAnImageTheNewMapIsEmpty) {
  // With the request all zeros from SetUp, the new half carries only its end marker.
  EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(Ask()));
  EXPECT_EQ(current_, Bytes(kS1, 256));
  EXPECT_EQ(Concat({Entry({{0xFF, 1}})}, 256), Bytes(kS1 + 256, 256));
}

TEST_F(SimBiosDescriptorRegionsTest, AnAnswerCountFillsAHalfButNeverTheOther) {
  // Starts from the profile SetUp installed, so the region maps stay as SetUp built them.
  SIM_BIOS_PROFILE profile = bios_->Profile;
  profile.CurrentRegions.AnswerCount = 30;  // 25 fit in 256 bytes
  Restart(profile);
  EXPECT_EQ(SIM_BIOS_STATUS_SUCCESS, Al(Ask()));
  // 25 entries x 10 bytes = 250 bytes. Entry 24 repeats entry 0 because 24 % 3 == 0 for the
  // three-entry list, and no marker fits in the 6 bytes left.
  EXPECT_EQ(Bytes(kS1 + 0, 10), Bytes(kS1 + 240, 10));  // entry 24 is entry 0 again
  EXPECT_EQ(std::vector<UINT8>(6, 0), Bytes(kS1 + 250, 6));
  EXPECT_EQ(0xFF, *Arena(kS1 + 256));  // the new map, empty, where it belongs
}

}  // namespace
}  // namespace simbios_test
