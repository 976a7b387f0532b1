// The ROM maps: 12h protection and private maps, the 1Eh whole map, the
// 17h descriptor regions, their names, lookups and reservations.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/MemoryAllocation.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RegionNames.h"
#include "driver/rom/RomMaps.h"
#include "tests/driver/init/PlatformFixture.h"

namespace {
using inittest::PlatformTest;

// Converts a CHAR16 name to std::string so that it can be compared with a literal.
std::string Ascii(const CHAR16* Text) { return drivertest::Ascii(std::u16string(Text)); }

// One type with its expected name from the region table and from the whole-map table; an empty
// string means the whole-map table has no name for it.
struct NameCase {
  UINT8 Type;
  const char* Region;
  const char* Whole;
};

class RegionNameTest : public testing::TestWithParam<NameCase> {};

// The same type can be named differently in the two tables. For example, 17h is Undefined in the
// region table and AMD PSP Data in the whole-map table.
TEST_P(RegionNameTest, EachMapUsesItsOwnTable) {
  EXPECT_EQ(Ascii(GetRegionTypeName(GetParam().Type)), GetParam().Region);
  EXPECT_EQ(Ascii(GetWholeMapTypeName(GetParam().Type)), GetParam().Whole);
}

INSTANTIATE_TEST_SUITE_P(Types, RegionNameTest,
                         testing::Values(NameCase{0x00, "PEI", "PEI"}, NameCase{0x10, "OEM NVS", "OEM NVS"},
                                         NameCase{0x11, "Reserved", ""}, NameCase{0x15, "Unused", ""},
                                         NameCase{0x16, "Factory Copy", "Factory Copy"},
                                         NameCase{0x17, "Undefined", "AMD PSP Data"},
                                         NameCase{0x18, "Undefined", "AMD Boot Block"},
                                         NameCase{0xFE, "Private Map", "Private Map"},
                                         NameCase{0xFF, "Undefined", ""}));

TEST(ExternalRegionNameTest, NamesDescriptorRegions) {
  EXPECT_EQ(Ascii(GetExternalRegionName(0x00)), "Descriptor");
  EXPECT_EQ(Ascii(GetExternalRegionName(0x03)), "GBE");
  EXPECT_EQ(Ascii(GetExternalRegionName(0x04)), "Platform Data");
  EXPECT_EQ(Ascii(GetExternalRegionName(0x20)), "Ignition ME");
  EXPECT_EQ(Ascii(GetExternalRegionName(0x05)), "Undefined");
}

// ---- 12h ----

class PlatformRomMapTest : public PlatformTest {
 protected:
  // Stored maps own their buffers, as SMI_GetPlatformRomMap's do.
  void Store(const std::vector<UINT8>& Protection, const std::vector<UINT8>& Private) {
    // Zeroed buffers of PLATFORM_MAP_BUFFER_SIZE, so every byte after the given ones is zero.
    // StorePlatformRomMap keeps them, and ReleaseRomMaps in TearDown frees them.
    UINT8* protection = (UINT8*)AllocateZeroPool(PLATFORM_MAP_BUFFER_SIZE);
    UINT8* privateMap = (UINT8*)AllocateZeroPool(PLATFORM_MAP_BUFFER_SIZE);
    std::copy(Protection.begin(), Protection.end(), protection);
    std::copy(Private.begin(), Private.end(), privateMap);
    StorePlatformRomMap(protection, privateMap);
  }
  void TearDown() override {
    ReleaseRomMaps();
    PlatformTest::TearDown();
  }
};

TEST_F(PlatformRomMapTest, MapsEndAtTheirMarks) {
  // A protection map beginning with type FFh and a private map beginning with bytes FF 00 00 00
  // both stop at once, giving counts of zero.
  Store({0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, {0xFF, 0, 0, 0, 1, 2, 3, 4});
  EXPECT_EQ(gPlatformRomMap.ProtectionCount, 0u);
  EXPECT_EQ(gPlatformRomMap.PrivateCount, 0u);
  // FFFFFFFFh is a start address, not the end mark.
  Store({}, {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xFF, 0, 0, 0});
  // The private entry starting at FFFFFFFFh is kept, and the map ends at the next entry, whose
  // first bytes are FF 00 00 00.
  EXPECT_EQ(gPlatformRomMap.PrivateCount, 1u);
}

TEST_F(PlatformRomMapTest, PrivateRegionWinsTheLookup) {
  UseProfile("legacy-8m");
  Ready();
  ASSERT_TRUE(SMI_GetPlatformRomMap());
  UINT8 type = 0;
  // 0xFFB90000 lies in both a private region and an OEM data region, and the private type is
  // reported.
  ASSERT_TRUE(GetRegionTypeAt(0xFFB90000, &type));  // private inside OEM Data
  EXPECT_EQ(type, REGION_TYPE_PRIVATE);
  // 0xFFB98000 is past the private region's end at 0xFFB97FFF, so the containing region's own type
  // 0Ah is reported.
  ASSERT_TRUE(GetRegionTypeAt(0xFFB98000, &type));
  EXPECT_EQ(type, 0x0A);
  // 0xFFF00000 lies in no region, so the lookup fails.
  EXPECT_FALSE(GetRegionTypeAt(0xFFF00000, &type));
  std::string log = DebugLog();
  EXPECT_NE(log.find("Get Platform ROM map protection. (12h)\r\n"), std::string::npos);
  EXPECT_NE(log.find("  16h | 0xffba0000 | 0xffbbffff | 0x00020000 | Factory Copy\r\n"), std::string::npos);
  EXPECT_NE(log.find("  feh | 0xffb90000 | 0xffb97fff | 0x00008000 |  Private Map\r\n"), std::string::npos);
}

// Both maps are answered with 1000 entries, and each count is capped at PLATFORM_MAP_MAX_ENTRIES.
TEST_F(PlatformRomMapTest, OversizedAnswersStopAtTwoHundred) {
  UseProfile("legacy-8m", [](SIM_BIOS_PROFILE* p) {
    p->ProtectedMap.AnswerCount = 1000;  // as many as 2048 bytes hold
    p->PrivateMap.AnswerCount = 1000;
  });
  Ready();
  ASSERT_TRUE(SMI_GetPlatformRomMap());
  EXPECT_EQ(gPlatformRomMap.ProtectionCount, PLATFORM_MAP_MAX_ENTRIES);
  EXPECT_EQ(gPlatformRomMap.PrivateCount, PLATFORM_MAP_MAX_ENTRIES);
  UINT32 count = 0;
  PROTECTION_MAP_ENTRY* copy = nullptr;
  // Copies only the protection map; null private arguments are accepted.
  CopyPlatformRomMaps(nullptr, nullptr, &count, &copy);
  ASSERT_NE(copy, nullptr);
  // The profile's six entries repeat, so slot 199 holds entry 199 mod 6 = 1.
  EXPECT_EQ(copy[199].Type, 0x08);  // entry 199 repeats entry 1 of 6
  FreePool(copy);
}

TEST_F(PlatformRomMapTest, ShowsTablesOnTheConsole) {
  UseProfile("legacy-8m");
  Ready();
  ASSERT_TRUE(SMI_GetPlatformRomMap());
  ShowProtectionRegionMap(nullptr, 0, RomMapOnConsole);
  EXPECT_NE(Screen().find("                Protection Region MAP\n Type | Start Addr |  End Addr  |"),
            std::string::npos);
  EXPECT_NE(Screen().find("  02h | 0xffb00000 | 0xffb3bfff | 0x0003c000 |     Variable\n"), std::string::npos);
}

// ---- 1Eh ----

class WholeRomMapTest : public PlatformTest {
 protected:
  // Writes entry Index at a 13-byte stride: the type at byte 0, the start at bytes 1 to 4 and the
  // size at bytes 5 to 8. The remaining bytes stay zero.
  static void Put(std::vector<UINT8>& Answer, UINT32 Index, UINT8 Type, UINT32 Start, UINT32 Size) {
    Answer[Index * 13] = Type;
    std::memcpy(&Answer[Index * 13 + 1], &Start, 4);
    std::memcpy(&Answer[Index * 13 + 5], &Size, 4);
  }
};

TEST_F(WholeRomMapTest, SkipsEmptyEntriesAndKeepsThemInTheRawCopy) {
  std::vector<UINT8> answer(WHOLE_MAP_ANSWER_SIZE, 0);
  Put(answer, 0, 0x02, 0xFFB00000, 0x1000);
  Put(answer, 1, 0x05, 0xFFB01000, 0);
  Put(answer, 2, 0xFF, 0, 0);  // type FFh of size 0 does not end the list
  Put(answer, 3, 0x03, 0xFFB02000, 0x2000);
  Put(answer, 4, 0xFF, 0, 1);
  Put(answer, 5, 0x01, 0xFFB04000, 0x2000);
  // Entries of size 0 are skipped, and the FFh entry of size 1 at index 4 ends the list. That
  // leaves entries 0 and 3, so entry 5 is never parsed.
  ParseWholeRomMap(answer.data(), UINT32(answer.size()));
  ASSERT_EQ(gWholeRomMap.Count, 2);
  EXPECT_EQ(gWholeRomMap.Entries[1].Type, 0x03);
  // 0xFFB02000 + 0x2000 - 1 = 0xFFB03FFF.
  EXPECT_EQ(UINT32(gWholeRomMap.Entries[1].End), 0xFFB03FFFu);
  UINT8 count = 0;
  WHOLE_MAP_RAW_ENTRY* raw = nullptr;
  EXPECT_EQ(GetWholeRomMapEntries(&count, &raw), 26u);
  ASSERT_NE(raw, nullptr);
  // The raw copy keeps the zero-size entry at index 1 that the parsed list dropped.
  EXPECT_EQ(raw[1].Type, 0x05);
  EXPECT_EQ(UINT32(raw[1].Size), 0u);
  FreePool(raw);
}

// 315 entries fit the 4096-byte answer with one byte over; a walk of empty
// entries must not read an entry from that last byte.
TEST_F(WholeRomMapTest, StopsWhereNoWholeEntryRemains) {
  std::vector<UINT8> answer(WHOLE_MAP_ANSWER_SIZE, 0);
  // 4096 / 13 is 315 with 1 byte left over. An all-zero answer is walked to that point, logs End
  // of Buffer and yields neither entries nor a raw copy.
  ParseWholeRomMap(answer.data(), UINT32(answer.size()));
  EXPECT_EQ(gWholeRomMap.Count, 0);
  EXPECT_NE(DebugLog().find("End of Buffer\r\n"), std::string::npos);
  WHOLE_MAP_RAW_ENTRY* raw = nullptr;
  EXPECT_EQ(GetWholeRomMapEntries(nullptr, &raw), 0u);
  EXPECT_EQ(raw, nullptr);
}

TEST_F(WholeRomMapTest, OversizedAnswerStopsAtTwoHundred) {
  UseProfile("legacy-8m", [](SIM_BIOS_PROFILE* p) { p->WholeMap.AnswerCount = 400; });
  Ready();
  std::vector<WHOLE_MAP_ENTRY> entries(WHOLE_MAP_MAX_ENTRIES + 1);
  // The caller's array has one slot more than the cap, filled with 0xEE, so any write past the cap
  // would show.
  std::memset(entries.data(), 0xEE, entries.size() * sizeof(WHOLE_MAP_ENTRY));
  UINT8 count = 0;
  ASSERT_TRUE(SMI_GetWholeRomMap(entries.data(), &count));
  EXPECT_EQ(count, WHOLE_MAP_MAX_ENTRIES);
  EXPECT_EQ(entries[WHOLE_MAP_MAX_ENTRIES].Type, 0xEE);  // nothing past the caller's room
}

TEST_F(WholeRomMapTest, AskedOnceAndOffsetsFollowTheRomBase) {
  UseProfile("legacy-8m");
  Ready();
  // The first call, with null outputs, only fetches and keeps the map. After 13h sets the ROM
  // base, the next call serves entries from the kept copy without a second 1Eh call.
  ASSERT_TRUE(SMI_GetWholeRomMap(nullptr, nullptr));
  ASSERT_TRUE(FuncTelux_13h());
  WHOLE_MAP_ENTRY entries[WHOLE_MAP_MAX_ENTRIES];
  UINT8 count = 0;
  ASSERT_TRUE(SMI_GetWholeRomMap(entries, &count));
  EXPECT_EQ(Calls(0x1E), 1u);
  ASSERT_EQ(count, 10);
  // The offset is the start minus the ROM base: 0xFFB00000 - 0xFF800000 = 0x300000.
  EXPECT_EQ(UINT32(entries[0].Offset), 0x300000u);  // FFB00000h in an 8 MiB ROM
  ShowWholeRegionMap();
  EXPECT_NE(Screen().find("  16h | 0xffba0000 | 0xffbbffff | 0x00020000 | 0x003a0000 |   0  | Factory Copy\n"),
            std::string::npos);
}

TEST_F(WholeRomMapTest, FailedFirstRequestLeavesItEmpty) {
  UseProfile("legacy-8m");
  Ready();
  // Makes 1Eh fail with status 0x05.
  Fail(0x1E, 0x05);
  EXPECT_FALSE(SMI_GetWholeRomMap(nullptr, nullptr));
  UINT8 count = 7;
  // After the failed first request, later calls report a count of 0 and do not ask the BIOS again.
  EXPECT_FALSE(SMI_GetWholeRomMap(nullptr, &count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Calls(0x1E), 1u);
  EXPECT_NE(DebugLog().find("<=== FuncGetWholeRomMap (TELUX fail)"), std::string::npos);
}

// ---- 17h ----

class ExternalRegionTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    UseProfile("legacy-16m");
    Ready();
    // Builds the block table first, so that reservations have blocks to mark.
    ASSERT_TRUE(FuncTelux_13h());
  }
  void TearDown() override {
    ReleaseExternalRegions();
    PlatformTest::TearDown();
  }
  // The status of each block, in table order.
  std::vector<UINT8> Statuses() {
    std::vector<UINT8> marked;
    for (UINT32 i = 0; i < GetBlockCount(); i++) {
      marked.push_back(gFlashPart.BlockTable[i].Status);
    }
    return marked;
  }
};

// Reports five regions. The ME region starts at offset 0x3000 and is 0x6ED000 long, so it ends
// where Platform Data begins at 0x6F0000, shown as 0xFF6F0000.
TEST_F(ExternalRegionTest, SummarisesTheCurrentMap) {
  ASSERT_TRUE(GetExternalRegionMaps(nullptr));
  EXPECT_EQ(GetExternalRegionCount(), 5u);
  EXTERNAL_REGION_SLOT me = {};
  ASSERT_TRUE(GetCurrentExternalRegion(EXTERNAL_REGION_ME, &me));
  EXPECT_EQ(UINT32(me.Offset), 0x3000u);
  EXPECT_EQ(UINT32(me.Size), 0x6ED000u);
  EXPECT_FALSE(HasIgnitionMe());
  UINT8 type = 0;
  ASSERT_TRUE(GetExternalRegionTypeAt(0xFF000000 + 0x6F0000, &type));
  EXPECT_EQ(type, EXTERNAL_REGION_PLATFORM_DATA);
  ShowExternalRegionMap(nullptr, 0, RomMapOnConsole);
  EXPECT_NE(Screen().find("  04h | 0xff6f0000 | 0xff6fffff | 0x00010000 | 0x006f0000 |   3  |Platform Data\n"),
            std::string::npos);
}

// The BIOS answers six regions, but only five are kept.
TEST_F(ExternalRegionTest, TakesAtMostFiveRegions) {
  SIM_BIOS_PROFILE profile = Profile;
  profile.CurrentRegions.AnswerCount = 6;
  UseProfile(profile);
  ASSERT_TRUE(GetExternalRegionMaps(nullptr));
  EXPECT_EQ(GetExternalRegionCount(), 5u);
}

// Only the BIOS region is selected, so everything before 0x700000 is reserved. ME ends at 0x6F0000
// and Platform Data adds 0x10000, which at 64 KiB per block makes 0x70 blocks.
TEST_F(ExternalRegionTest, ReservesUnselectedRegions) {
  ASSERT_TRUE(GetExternalRegionMaps(nullptr));
  SetRegionSelection(REGION_SELECT_BIOS);
  ReserveUnselectedRegions();
  // Descriptor, GbE, ME and Platform Data lie in the first 7 MiB: blocks 0-111.
  std::vector<UINT8> expected(GetBlockCount(), 0);
  std::fill(expected.begin(), expected.begin() + 0x70, 1);
  EXPECT_EQ(Statuses(), expected);
  EXPECT_NE(DebugLog().find("Set Rsvd 17h |enable| (0x1)\r\n"), std::string::npos);
}

// Every region is selected, but a locked ME is reserved anyway. Block 0, which holds the
// descriptor and GbE, and the Platform Data block stay unmarked.
TEST_F(ExternalRegionTest, LockedMeIsAlwaysReserved) {
  ASSERT_TRUE(GetExternalRegionMaps(nullptr));
  SetRegionSelection(REGION_SELECT_BIOS | REGION_SELECT_ME | REGION_SELECT_GBE | REGION_SELECT_DESCRIPTOR |
                     REGION_SELECT_PLATFORM_DATA);
  SetMeLocked();
  ReserveUnselectedRegions();
  EXPECT_EQ(GetBlockStatus(0xFF000000 + 0x3000), 0);   // descriptor and GbE block
  EXPECT_EQ(GetBlockStatus(0xFF000000 + 0x10000), 1);  // inside ME
  EXPECT_EQ(GetBlockStatus(0xFF000000 + 0x6F0000), 0);
}

}  // namespace
