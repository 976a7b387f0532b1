// Region movement: the platform's private and protected regions read from
// the ROM into the new image at the BVDT ROM map's places.
#include <string>
#include <vector>

#include "driver/config/Settings.h"
#include "driver/engine/RegionMove.h"
#include "driver/rom/Bvdt.h"
#include "driver/rom/RomMaps.h"
#include "driver/smi/Transport.h"
#include "tests/driver/engine/ProtectFixture.h"
#include "tests/driver/policy/PolicySetup.h"

namespace {
using enginetest::BlockEngineTest;
using enginetest::kBase;
using enginetest::kBlock;
using protecttest::AddEntry;
using protecttest::At;
using testing::HasSubstr;

// NV storage 20-23 (four blocks) and Variable 10; private 40-41.
void Maps(SIM_BIOS_PROFILE* Profile) {
  // The maps are emptied first because AddEntry appends at Count.
  Profile->ProtectedMap = {};
  Profile->PrivateMap = {};
  AddEntry(&Profile->ProtectedMap, 0x06, 20, 4);
  AddEntry(&Profile->ProtectedMap, 0x02, 10, 1);
  AddEntry(&Profile->PrivateMap, 0x00, 40, 2);
}

class RegionMoveTest : public BlockEngineTest {
 protected:
  // Map is loaded only when given, so an empty list leaves the image with no BVDT map.
  void Start(const std::string& Ini, const std::vector<fixture::BvdtRomMapEntry>& Map) {
    StartPlatform(Maps);
    // Every byte of the new image differs from the ROM, so a moved byte shows.
    ChangeAll();
    ASSERT_TRUE(SMI_GetPlatformRomMap());
    policytest::LoadIni(Ini);
    if (!Map.empty()) {
      protecttest::LoadBvdtMap(Map);
    }
    // Image is the buffer DoRegionMovement edits: the new image followed by 4096 bytes of 0xEE.
    // The too-small test rebuilds the same buffer to show nothing changed.
    Image = NewImage;
    Image.resize(NewImage.size() + 4096, 0xEE);
  }
  BOOLEAN Move() { return DoRegionMovement(Image.data(), UINT32(Image.size())); }
  std::vector<UINT8> Block(UINT32 Index) const { return ImageBlock(Image, Index); }

  std::vector<UINT8> Image;
};

const char kProtection[] = "[Others]\r\nEnableProtectionRegionMovement=1\r\n";
const char kPrivate[] = "[Others]\r\nEnablePrivateRegionMovement=1\r\n";

// The four-block NV storage 20-23 (0x1000 bytes) fills the two 2-block places in order. Blocks
// 20-21 go to 100-101 and 22-23 go to 110-111, while the blocks around the places keep the new
// image.
TEST_F(RegionMoveTest, SplitsOneRegionOverTwoSmallerPlaces) {
  Start(kProtection, {{0x06, At(100), 2 * kBlock}, {0x06, At(110), 2 * kBlock}});

  ASSERT_TRUE(Move());

  EXPECT_EQ(Block(100), RomBlock(20));
  EXPECT_EQ(Block(101), RomBlock(21));
  EXPECT_EQ(Block(110), RomBlock(22));
  EXPECT_EQ(Block(111), RomBlock(23));
  for (UINT32 block : {20u, 99u, 102u, 109u, 112u}) {
    EXPECT_EQ(Block(block), ImageBlock(NewImage, block)) << block;
  }
  // Only the start-read hook is sent. The log compares the platform size with the two places'
  // total, 0x800 + 0x800.
  EXPECT_EQ(HookPoints(), (std::vector<UINT32>{AP_HOOK_START_READ_ROM}));
  EXPECT_THAT(EngineLog(), HasSubstr("Type |Platfrom size|  BVDT size  |\r\n0x06 |0x00001000   |0x00001000   |\r\n"));
}

struct SettingCase {
  const char* Name;
  std::string Ini;
  bool Private;
  bool Protected;
};

class MoveSettingTest : public RegionMoveTest, public testing::WithParamInterface<SettingCase> {};

TEST_P(MoveSettingTest, MovesOnlyTheKindsTheSettingsName) {
  const SettingCase& c = GetParam();
  // Private 40-41 have an FE place at 80-81, and Variable 10 has a type 02 place at 90.
  Start(c.Ini, {{0xFE, At(80), 2 * kBlock}, {0x02, At(90), kBlock}});

  ASSERT_TRUE(Move());

  EXPECT_EQ(Block(80), c.Private ? RomBlock(40) : ImageBlock(NewImage, 80));
  EXPECT_EQ(Block(81), c.Private ? RomBlock(41) : ImageBlock(NewImage, 81));
  EXPECT_EQ(Block(90), c.Protected ? RomBlock(10) : ImageBlock(NewImage, 90));
}

INSTANTIATE_TEST_SUITE_P(Settings, MoveSettingTest,
                         testing::Values(SettingCase{"Private", kPrivate, true, false},
                                         SettingCase{"Protection", kProtection, false, true},
                                         SettingCase{"Both", std::string(kPrivate) + "EnableProtectionRegionMovement=1\r\n",
                                                     true, true}),
                         [](const testing::TestParamInfo<SettingCase>& Info) { return std::string(Info.param.Name); });

TEST_F(RegionMoveTest, PrivatePlaceTooSmallStopsAfterAKey) {
  // The private region is two blocks, 0x800 bytes, and its place is one block, 0x400. The move
  // stops after reading a key, which the empty queue confirms, and the image stays as built.
  Start(kPrivate, {{0xFE, At(80), kBlock}});
  Env.Keys().QueueText(u"x");

  EXPECT_FALSE(Move());

  EXPECT_THAT(Screen(), HasSubstr("Platform private region size = 0x00000800"));
  EXPECT_THAT(Screen(), HasSubstr("BVDT private region size = 0x00000400"));
  EXPECT_THAT(Screen(), HasSubstr("Size not enough"));
  EXPECT_THAT(EngineLog(), HasSubstr("Platform private region size = 0x00000800\r\nBVDT private region size = "
                                     "0x00000400\r\nSize not enough\r\n"));
  EXPECT_EQ(Env.Keys().Pending(), 0u);
  EXPECT_EQ(Image, [&] {
    std::vector<UINT8> unchanged = NewImage;
    unchanged.resize(NewImage.size() + 4096, 0xEE);
    return unchanged;
  }());
}

TEST_F(RegionMoveTest, ProtectedPlaceTooSmallNamesTheType) {
  // NV storage is 0x1000 bytes, but its place is three blocks, 0xC00.
  Start(kProtection, {{0x06, At(100), 3 * kBlock}});
  Env.Keys().QueueText(u"x");

  EXPECT_FALSE(Move());

  EXPECT_THAT(Screen(), HasSubstr("Platform type 0x06 protect region size = 0x00001000"));
  EXPECT_THAT(Screen(), HasSubstr("BVDT type 0x06 protect region"));
}

TEST_F(RegionMoveTest, EmptyBvdtRomMapFails) {
  Start(kProtection, {});

  EXPECT_FALSE(Move());

  EXPECT_THAT(EngineLog(), HasSubstr("<=== DoRegionMovement (BVDT is empty)\r\n"));
  // No read is sent when there is no map to move into.
  EXPECT_EQ(Calls(0x14), 0u);
}

// Maps that cannot be copied would leave the regions they name behind
// in a ROM about to be rewritten whole: nothing is moved, nothing read.
class MoveCopyFailureTest : public RegionMoveTest, public testing::WithParamInterface<UINT64> {};

TEST_P(MoveCopyFailureTest, StopsTheMovement) {
  // Both kinds are enabled and each has a place, so all three copies are needed.
  Start(std::string(kProtection) + "EnablePrivateRegionMovement=1\r\n",
        {{0x06, At(100), 4 * kBlock}, {0x02, At(90), kBlock}, {0xFE, At(80), 2 * kBlock}});
  const std::vector<UINT8> before = Image;
  Env.Memory().FailNthAllocation(GetParam());

  EXPECT_FALSE(Move());

  Env.Memory().ClearAllocationFailures();
  EXPECT_EQ(Image, before);
  EXPECT_EQ(Calls(0x14), 0u);
  EXPECT_THAT(Screen(), HasSubstr("Error: Allocate memory for region movement failed.\n"));
  EXPECT_THAT(EngineLog(), HasSubstr("<=== DoRegionMovement (Allocate memory failed)\r\n"));
}

// The private map's copy, the protection map's copy, the combined list.
INSTANTIATE_TEST_SUITE_P(Allocation, MoveCopyFailureTest, testing::Values(1u, 2u, 3u));

TEST_F(RegionMoveTest, PlaceOutsideTheImageWritesNothing) {
  // The place starts two blocks below the ROM base, outside the image, and the image stays
  // untouched.
  Start(kProtection, {{0x06, kBase - 2 * kBlock, 8 * kBlock}});
  std::vector<UINT8> before = Image;

  EXPECT_FALSE(Move());

  EXPECT_EQ(Image, before);
}

TEST_F(RegionMoveTest, ReadFailureFails) {
  Start(kProtection, {{0x06, At(100), 4 * kBlock}});
  // The BIOS answers each 14h read with 01, so the movement reports failure.
  Fail(0x14, 0x01);

  EXPECT_FALSE(Move());
}

TEST_F(RegionMoveTest, ReadRomRangeReadsBlockSizedPieces) {
  StartPlatform();
  std::vector<UINT8> buffer(0x900);

  // The 0x900 bytes from 0x100 into block 3 are read in pieces of at most one block, each starting
  // where the last ended: 0x400 in block 3, 0x400 in block 4 and 0x100 in block 5, each at offset
  // 0x100.
  ASSERT_TRUE(ReadRomRange(At(3) + 0x100, 0x900, buffer.data()));

  EXPECT_EQ(buffer, std::vector<UINT8>(Rom.begin() + 3 * kBlock + 0x100, Rom.begin() + 3 * kBlock + 0xA00));
  std::vector<std::pair<UINT32, UINT32>> reads;
  // Each 14h call's address is read from Edi and its length from Ecx.
  for (const SIM_BIOS_LOG_ENTRY& entry : Entries(0x14)) {
    reads.push_back({entry.In.Edi, entry.In.Ecx});
  }
  EXPECT_EQ(reads, (std::vector<std::pair<UINT32, UINT32>>{
                       {At(3) + 0x100, 0x400}, {At(4) + 0x100, 0x400}, {At(5) + 0x100, 0x100}}));
}

}  // namespace
