// The image's own ROM map: loading it, its table, its private and
// protection forms; and the flash region that holds the current BVDT.
#include <cstring>
#include <string>
#include <vector>

#include "base/MemoryAllocation.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/rom/Bvdt.h"
#include "driver/rom/FlashPart.h"
#include "tests/driver/init/PlatformFixture.h"
#include "tools/fixture/Bvdt.h"

namespace {
using fixture::Bvdt;
using fixture::BvdtRomMapEntry;
using testing::HasSubstr;
using testing::Not;

// Builds a whole BVDT image through the fixture in which only the ROM map is filled in, so each
// test controls just the map entries that LoadBvdtRomMap walks.
std::vector<UINT8> MapImage(const std::vector<BvdtRomMapEntry>& Entries) {
  Bvdt table;
  table.RomMap = Entries;
  return fixture::BvdtImage(table);
}

// One row of gBvdtRomMap's parallel arrays gathered into a struct, so that a whole stored map can
// be checked with a single EXPECT_EQ. End is the inclusive last address, not the size the image
// carries.
struct StoredEntry {
  UINT8 Type;
  UINT32 Start;
  UINT32 End;
  UINT8 Action;
  bool operator==(const StoredEntry& Other) const {
    return Type == Other.Type && Start == Other.Start && End == Other.End && Action == Other.Action;
  }
};

// Reads only the first gBvdtRomMap.Count rows; slots past Count are never compared.
std::vector<StoredEntry> Stored() {
  std::vector<StoredEntry> entries;
  for (UINT32 i = 0; i < gBvdtRomMap.Count; i++) {
    entries.push_back({gBvdtRomMap.Type[i], gBvdtRomMap.Start[i], gBvdtRomMap.End[i], gBvdtRomMap.Action[i]});
  }
  return entries;
}

class BvdtRomMapTest : public inittest::PlatformTest {};

TEST_F(BvdtRomMapTest, StoresEntriesUpToTheEndMark) {
  // The all-zero first entry is not stored: the expected list below begins with the second entry.
  std::vector<UINT8> image = MapImage({{0x06, 0, 0, 0},
                                       {0x06, 0xFFB00000, 0x20000, 1},
                                       {0xFE, 0xFFB90000, 0x10000, 0},
                                       {0x16, 0xFFBA0000, 0x20000, 2}});
  ASSERT_TRUE(LoadBvdtRomMap(image.data(), image.size()));
  EXPECT_TRUE(IsBvdtRomMapFound());
  // End is Start + Size - 1, so 0xFFB00000 with size 0x20000 is stored as 0xFFB1FFFF.
  EXPECT_EQ(Stored(), (std::vector<StoredEntry>{{0x06, 0xFFB00000, 0xFFB1FFFF, 1},
                                                {0xFE, 0xFFB90000, 0xFFB9FFFF, 0},
                                                {0x16, 0xFFBA0000, 0xFFBBFFFF, 2}}));
  const UINT8* types = nullptr;
  UINT32 count = 0;
  // Returns the stored types in image order, together with their count.
  EXPECT_TRUE(GetBvdtRomMapEntries(&types, &count));
  EXPECT_EQ(std::vector<UINT8>(types, types + count), (std::vector<UINT8>{0x06, 0xFE, 0x16}));
  // The log form prints the type in lowercase hex with an h, the inclusive end, the size padded to
  // eight digits and a name per type, and ends each line with \r\n.
  EXPECT_THAT(DebugLog(),
              HasSubstr("                BVDT Protect/Private Region MAP\r\n"
                        " Type | Start Addr |  End Addr  |    Size    | Action | Description \r\n"
                        "------+------------+------------+------------+--------+-------------\r\n"
                        "  06h | 0xffb00000 | 0xffb1ffff | 0x00020000 |    1   |   NV Storage\r\n"
                        "  feh | 0xffb90000 | 0xffb9ffff | 0x00010000 |    0   |  Private Map\r\n"
                        "  16h | 0xffba0000 | 0xffbbffff | 0x00020000 |    2   | Factory Copy\r\n"));
}

// With both debug switches at zero, loading still writes the table, and a GetBvdtRomMap call with
// every out pointer null writes no per-region lines.
TEST_F(BvdtRomMapTest, TheTableGoesToTheLogEvenAtLevelZero) {
  gDebug.SwitchLevel = 0;
  gSettings.Log_file.Level = 0;
  std::vector<UINT8> image = MapImage({{0x02, 0xFFB00000, 0x1000, 0}});
  ASSERT_TRUE(LoadBvdtRomMap(image.data(), image.size()));
  GetBvdtRomMap(nullptr, nullptr, nullptr, nullptr);
  EXPECT_THAT(DebugLog(), HasSubstr("  02h | 0xffb00000 | 0xffb00fff | 0x00001000 |    0   |     Variable\r\n"));
  EXPECT_THAT(DebugLog(), Not(HasSubstr("Protect region")));
}

// A map whose only entry is all zero still counts as found, with no stored rows.
TEST_F(BvdtRomMapTest, EmptyMapIsFoundWithNoEntry) {
  std::vector<UINT8> image = MapImage({{0x06, 0, 0, 0}});
  ASSERT_TRUE(LoadBvdtRomMap(image.data(), image.size()));
  EXPECT_TRUE(IsBvdtRomMapFound());
  EXPECT_EQ(gBvdtRomMap.Count, 0u);
}

// A failed load clears the stored rows, but it leaves the found flag as an earlier load set it. It
// stays false on a fresh start and stays true after a successful load.
TEST_F(BvdtRomMapTest, ImageWithoutMapEmptiesTheListsButKeepsTheFlag) {
  std::vector<UINT8> plain = fixture::BvdtImage(Bvdt{});
  EXPECT_FALSE(LoadBvdtRomMap(plain.data(), plain.size()));
  EXPECT_FALSE(IsBvdtRomMapFound());
  std::vector<UINT8> image = MapImage({{0x02, 0xFFB00000, 0x1000, 0}});
  ASSERT_TRUE(LoadBvdtRomMap(image.data(), image.size()));
  EXPECT_FALSE(LoadBvdtRomMap(plain.data(), plain.size()));
  EXPECT_TRUE(IsBvdtRomMapFound());
  EXPECT_EQ(gBvdtRomMap.Count, 0u);
  EXPECT_EQ(gBvdtRomMap.Type[0], 0);
  // A null image with size zero is also refused.
  EXPECT_FALSE(LoadBvdtRomMap(nullptr, 0));
}

// 201 entries, 4 KiB apart, are built. Only 200 are stored, and the last one kept is entry 199 at
// 0xFF800000 + 0xC7000.
TEST_F(BvdtRomMapTest, WalksAtMost200Entries) {
  std::vector<BvdtRomMapEntry> entries;
  for (UINT32 i = 0; i < 201; i++) {
    entries.push_back({0x02, 0xFF800000 + i * 0x1000, 0x1000, 0});
  }
  std::vector<UINT8> image = MapImage(entries);
  ASSERT_TRUE(LoadBvdtRomMap(image.data(), image.size()));
  EXPECT_EQ(gBvdtRomMap.Count, 200u);
  EXPECT_EQ(gBvdtRomMap.Start[199], 0xFF800000u + 199 * 0x1000);
}

// Removing one byte cuts the second entry short. The load still succeeds and keeps only the first
// whole entry.
TEST_F(BvdtRomMapTest, MapCutByTheImageEndsAtItsLastWholeEntry) {
  std::vector<UINT8> image = fixture::BvdtRomMap({{0x02, 0xFFB00000, 0x1000, 0}, {0x03, 0xFFC00000, 0x2000, 0}},
                                                 false);
  image.resize(image.size() - 1);
  ASSERT_TRUE(LoadBvdtRomMap(image.data(), image.size()));
  EXPECT_EQ(Stored(), (std::vector<StoredEntry>{{0x02, 0xFFB00000, 0xFFB00FFF, 0}}));
}

// ---- Private and protection forms ----

TEST_F(BvdtRomMapTest, SplitsIntoPrivateAndProtectionMaps) {
  // Both FEh entries go to the private map and the others go to the protection map with their
  // types, each kind in image order.
  std::vector<UINT8> image = MapImage({{0x06, 0xFFB00000, 0x20000, 1},
                                       {0xFE, 0xFFB90000, 0x10000, 0},
                                       {0x16, 0xFFBA0000, 0x20000, 2},
                                       {0xFE, 0xFFF00000, 0x8000, 0}});
  ASSERT_TRUE(LoadBvdtRomMap(image.data(), image.size()));
  UINT32 privateCount = 0;
  UINT32 protectionCount = 0;
  PRIVATE_MAP_ENTRY* privateMap = nullptr;
  PROTECTION_MAP_ENTRY* protectionMap = nullptr;
  // Both arrays are allocated by the call, and the test releases them with FreePool.
  GetBvdtRomMap(&privateCount, &privateMap, &protectionCount, &protectionMap);
  ASSERT_EQ(privateCount, 2u);
  ASSERT_EQ(protectionCount, 2u);
  // Unary plus makes a temporary copy of each field, so EXPECT_EQ, which takes its arguments by
  // reference, never binds to the struct member itself.
  EXPECT_EQ(+privateMap[0].Start, 0xFFB90000u);
  EXPECT_EQ(+privateMap[0].Size, 0x10000u);
  EXPECT_EQ(+privateMap[1].Start, 0xFFF00000u);
  EXPECT_EQ(+privateMap[1].Size, 0x8000u);
  EXPECT_EQ(+protectionMap[0].Type, 0x06);
  EXPECT_EQ(+protectionMap[0].Start, 0xFFB00000u);
  EXPECT_EQ(+protectionMap[0].Size, 0x20000u);
  EXPECT_EQ(+protectionMap[1].Type, 0x16);
  EXPECT_EQ(+protectionMap[1].Size, 0x20000u);
  FreePool(privateMap);
  FreePool(protectionMap);
  // The log walks the regions in image order and numbers protect and private regions separately,
  // so #0 and #1 alternate between the two kinds.
  EXPECT_THAT(DebugLog(), HasSubstr("===> GetBvdtRomMap\r\n Protect region #0 [FFB00000] (   20000)\r\n"
                                    " Private region #0 [FFB90000] (   10000)\r\n"
                                    " Protect region #1 [FFBA0000] (   20000)\r\n"
                                    " Private region #1 [FFF00000] (    8000)\r\n"
                                    "===== BVDT Private MAP =====\r\n"));
  EXPECT_THAT(DebugLog(), HasSubstr("===== BVDT Protection MAP =====\r\n"));
}

// With no private entry, the private count is reset from 7 to 0 and the pointer is set to null. A
// null protection pointer is accepted, and its count is still reported.
TEST_F(BvdtRomMapTest, KindWithoutEntriesGetsNoMap) {
  std::vector<UINT8> image = MapImage({{0x02, 0xFFB00000, 0x1000, 0}});
  ASSERT_TRUE(LoadBvdtRomMap(image.data(), image.size()));
  UINT32 privateCount = 7;
  // This non-null marker is only checked for being overwritten; it is never dereferenced.
  PRIVATE_MAP_ENTRY* privateMap = reinterpret_cast<PRIVATE_MAP_ENTRY*>(1);
  UINT32 protectionCount = 0;
  GetBvdtRomMap(&privateCount, &privateMap, &protectionCount, nullptr);
  EXPECT_EQ(privateCount, 0u);
  EXPECT_EQ(privateMap, nullptr);
  EXPECT_EQ(protectionCount, 1u);
}

// ---- On the console ----

TEST_F(BvdtRomMapTest, ShowsAFilesMapOnTheConsole) {
  std::vector<UINT8> image = MapImage({{0x10, 0xFFB80000, 0x10000, 3}});
  // Places the image as a file on the "usb" volume so that ShowImageBvdtRomMap can load it by
  // name.
  PutFile("usb", "new.rom", std::string(image.begin(), image.end()));
  ASSERT_TRUE(ShowImageBvdtRomMap(u"new.rom"));
  // The console form uses \n and has no trailing space after Description, unlike the log form.
  EXPECT_EQ(Screen(),
            "                BVDT Protect/Private Region MAP\n"
            " Type | Start Addr |  End Addr  |    Size    | Action | Description\n"
            "------+------------+------------+------------+--------+-------------\n"
            "  10h | 0xffb80000 | 0xffb8ffff | 0x00010000 |    3   |      OEM NVS\n");
}

// A missing file and a file without a map each print their own error line, and both calls return
// false.
TEST_F(BvdtRomMapTest, TellsWhyAFileShowsNoMap) {
  EXPECT_FALSE(ShowImageBvdtRomMap(u"missing.rom"));
  std::vector<UINT8> plain = fixture::BvdtImage(Bvdt{});
  PutFile("usb", "plain.rom", std::string(plain.begin(), plain.end()));
  EXPECT_FALSE(ShowImageBvdtRomMap(u"plain.rom"));
  EXPECT_EQ(Screen(), "Error: Load file failed!\nError: The region map is NOT found!\n");
}

// ---- The current BVDT on the flash part ----

class BvdtBlockTest : public inittest::PlatformTest {
 protected:
  // The ROM base that the profile below yields; SetUp asserts it before any test runs.
  static constexpr UINT32 kRomBase = 0xFF800000;
  void SetUp() override {
    PlatformTest::SetUp();
    // Copies the current profile and replaces its whole map with four regions. Only two of them,
    // at 0xFFB90000 and 0xFFBC0000, are OEM data.
    SIM_BIOS_PROFILE profile = Profile;
    const SIM_BIOS_MAP_ENTRY regions[] = {{0x02, {}, 0xFFB00000, 0x10000, 1},
                                          {WHOLE_MAP_TYPE_OEM_DATA, {}, 0xFFB90000, 0x10000, 1},
                                          {0x03, {}, 0xFFBA0000, 0x10000, 0},
                                          {WHOLE_MAP_TYPE_OEM_DATA, {}, 0xFFBC0000, 0x20000, 1}};
    profile.WholeMap.Count = 4;
    std::memcpy(profile.WholeMap.Entries, regions, sizeof(regions));
    UseProfile(profile);
    ASSERT_EQ(SimBiosProfileRomBase(&Profile), kRomBase);
    Ready();
  }
  // Writes a default BVDT table into the simulated ROM at the address's offset from the base. For
  // example, 0xFFBC0000 lands at offset 0x3C0000.
  void PutBvdt(UINT32 Address) {
    const std::vector<UINT8> table = fixture::BvdtTable(Bvdt{});
    std::copy(table.begin(), table.end(), Rom.begin() + (Address - kRomBase));
  }
  // The Edi of every logged 14h call, which gives the address of each ROM read in call order.
  std::vector<UINT32> ReadAddresses() const {
    std::vector<UINT32> addresses;
    for (const SIM_BIOS_LOG_ENTRY& entry : Entries(0x14)) {
      addresses.push_back(entry.In.Edi);
    }
    return addresses;
  }
};

TEST_F(BvdtBlockTest, FindsTheFirstOemDataRegionHoldingTheTable) {
  // Other regions are not searched, even when they hold a table.
  PutBvdt(0xFFB00000);
  // A table 0x30 bytes before the end of the second OEM region is still found, while the table in
  // the 02h region is never looked at.
  PutBvdt(0xFFBC0000 + 0x1FFD0);
  UINT32 start = 0;
  UINT32 size = 0;
  ASSERT_TRUE(FindBvdtBlock(&start, &size));
  EXPECT_EQ(start, 0xFFBC0000u);
  EXPECT_EQ(size, 0x20000u);
  // Only the two OEM data regions are read, each once at its start, and the region without a table
  // comes first.
  EXPECT_EQ(ReadAddresses(), (std::vector<UINT32>{0xFFB90000, 0xFFBC0000}));
  EXPECT_THAT(DebugLog(), HasSubstr("BVDT found in block Address= 0xffbc0000 Size= 0x20000\r\n<=== FindBvdtBlock\r\n"));

  // The block engine holds back the blocks of that range.
  ASSERT_TRUE(FuncTelux_13h());
  std::vector<UINT32> held;
  for (UINT32 i = 0; i < gFlashPart.BlockCount; i++) {
    const UINT32 address = gFlashPart.BlockTable[i].Address;
    // The unsigned subtraction keeps blocks below start out. For example, 0xFFBB0000 - 0xFFBC0000
    // wraps to 0xFFFF0000, which is not below size.
    if (address >= start && address - start < size) {
      held.push_back(address);
    }
  }
  // The range must cover exactly size / BlockSize blocks, starting at the region's first block.
  ASSERT_EQ(held.size(), 0x20000u / gFlashPart.BlockSize);
  EXPECT_EQ(held.front(), 0xFFBC0000u);
}

// When both OEM regions hold a table, the first one is reported after a single read. A null size
// pointer is accepted.
TEST_F(BvdtBlockTest, FirstRegionWinsWhenBothHoldIt) {
  PutBvdt(0xFFB90000);
  PutBvdt(0xFFBC0000);
  UINT32 start = 0;
  ASSERT_TRUE(FindBvdtBlock(&start, nullptr));
  EXPECT_EQ(start, 0xFFB90000u);
  EXPECT_EQ(ReadAddresses(), (std::vector<UINT32>{0xFFB90000}));
}

// With no table anywhere, the call returns false and leaves start unchanged. Both regions are
// still read, and the log gives no reason.
TEST_F(BvdtBlockTest, NoRegionHoldingItIsNoFailureReason) {
  UINT32 start = 0x1234;
  EXPECT_FALSE(FindBvdtBlock(&start, nullptr));
  EXPECT_EQ(start, 0x1234u);
  EXPECT_EQ(ReadAddresses().size(), 2u);
  EXPECT_THAT(DebugLog(), HasSubstr("<=== FindBvdtBlock\r\n"));
}

// The BIOS sub-function made to fail, and the reason text that the closing log line must carry.
struct BlockFailureCase {
  const char* Name;
  UINT8 SubFunction;
  const char* Reason;
};

class BvdtBlockFailureTest : public BvdtBlockTest, public testing::WithParamInterface<BlockFailureCase> {};

TEST_P(BvdtBlockFailureTest, StopsWithItsReason) {
  PutBvdt(0xFFBC0000);
  // Makes the given sub-function fail with status 0x24; the table is in place, so the failure
  // alone explains the result.
  Fail(GetParam().SubFunction, 0x24);
  EXPECT_FALSE(FindBvdtBlock(nullptr, nullptr));
  EXPECT_THAT(DebugLog(), HasSubstr(std::string("<=== FindBvdtBlock (") + GetParam().Reason + ")\r\n"));
}

// A 1Eh failure stops the search before any read, and a 14h failure stops it at the read. Each has
// its own reason text.
INSTANTIATE_TEST_SUITE_P(Failures, BvdtBlockFailureTest,
                         testing::Values(BlockFailureCase{"WholeMap", 0x1E, "Get whole ROM map failed"},
                                         BlockFailureCase{"Read", 0x14, "Read ROM failed"}),
                         [](const testing::TestParamInfo<BlockFailureCase>& Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace
