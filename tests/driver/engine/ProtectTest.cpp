// The protection policy: which blocks SetRsvd_13h leaves reserved for a
// set of maps, settings and options, as the block table and the engine's
// writes show it.
#include <set>
#include <string>
#include <vector>

#include "driver/config/Settings.h"
#include "driver/engine/BlockEngine.h"
#include "driver/engine/Protect.h"
#include "driver/rom/Bvdt.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RomMaps.h"
#include "tests/driver/engine/ProtectFixture.h"
#include "tests/driver/policy/PolicySetup.h"

namespace {
using enginetest::BlockEngineTest;
using enginetest::kBlock;
using policytest::LoadIni;
using policytest::RecordOptions;
using protecttest::AddEntry;
using protecttest::At;
using protecttest::LoadBvdtMap;
using testing::HasSubstr;

// AlpAllowed turns on the switch bits that Maps writes, and SecureBoot sets SetupModePresent.
struct Platform {
  bool AlpAllowed = false;
  bool SecureBoot = false;
};
// StartPlatform takes Maps as a plain function, so Maps cannot capture a case. Start copies the
// case here before the platform is built.
Platform gPlatformCase;

// Protected: Variable 10-11, NV storage 20-21, BB PEI 30, factory copy
// 60-61; private 40-41; the whole map's NV storage 20-21 and 50, factory
// copy 60-61.
void Maps(SIM_BIOS_PROFILE* Profile) {
  // AddEntry appends at each map's Count, so all three maps are emptied before the fixed entries
  // go in. At(n) is the address of block n, and each block is kBlock bytes.
  Profile->ProtectedMap = {};
  Profile->PrivateMap = {};
  Profile->WholeMap = {};
  AddEntry(&Profile->ProtectedMap, 0x02, 10, 2);
  AddEntry(&Profile->ProtectedMap, 0x06, 20, 2);
  AddEntry(&Profile->ProtectedMap, 0x01, 30, 1);
  AddEntry(&Profile->ProtectedMap, 0x16, 60, 2);
  AddEntry(&Profile->PrivateMap, 0x00, 40, 2);
  AddEntry(&Profile->WholeMap, 0x06, 20, 2);
  // Block 50 is only in the whole map, so only policies that read the whole map can reserve it.
  AddEntry(&Profile->WholeMap, 0x06, 50, 1);
  AddEntry(&Profile->WholeMap, 0x16, 60, 2);
  if (gPlatformCase.AlpAllowed) {
    Profile->PlatformInfo.Switches |= 0x80;
    Profile->PlatformInfo.ExtendSwitch |= 1;
  }
  Profile->Platform.SetupModePresent = gPlatformCase.SecureBoot ? 1 : 0;
}

class ProtectTest : public BlockEngineTest {
 protected:
  // Later tests edit gPlatformRomMap and gWholeRomMap and see the effect, so both maps are fetched
  // here, and the whole map rebased onto the ROM base, before any setting, option or entry
  // changes.
  void Start(const Platform& Case) {
    gPlatformCase = Case;
    StartPlatform(Maps);
    ASSERT_TRUE(SMI_GetPlatformRomMap());
    ASSERT_TRUE(FuncGetWholeRomMap(nullptr, nullptr));
    RebaseWholeRomMap(GetRomBase());
  }
  // The flash part's table is indexed like At(), so index i is block i. The set holds every index
  // whose status is BLOCK_STATUS_RESERVED.
  static std::set<UINT32> Reserved() {
    std::set<UINT32> blocks;
    for (UINT32 i = 0; i < GetBlockCount(); i++) {
      if (gFlashPart.BlockTable[i].Status == BLOCK_STATUS_RESERVED) {
        blocks.insert(i);
      }
    }
    return blocks;
  }
};

struct ReserveCase {
  const char* Name;
  Platform Machine;
  std::string Ini;
  std::vector<std::u16string> Options;
  std::set<UINT32> Reserved;
};

// The protected map's 10-11, 20-21, 30 and 60-61, plus the private map's 40-41. Block 50 is absent
// because only the whole map names it.
const std::set<UINT32> kAll = {10, 11, 20, 21, 30, 40, 41, 60, 61};

class ReserveTableTest : public ProtectTest, public testing::WithParamInterface<ReserveCase> {};

// Settings and options are loaded after Start, so SetRsvd_13h sees the maps, the ini file and the
// options together.
TEST_P(ReserveTableTest, ReservesTheBlocksThePolicyKeeps) {
  const ReserveCase& c = GetParam();
  Start(c.Machine);
  LoadIni(c.Ini);
  RecordOptions(c.Options);

  SetRsvd_13h();

  EXPECT_EQ(Reserved(), c.Reserved);
}

// Worked from Maps: -fv, Variable=1 and -ft:02 release type 02 (10-11), and Type#01=1 or -fm
// release 30. -unvs and UpdateNvStorage=1 release 20-21, even on secure boot. -ufc and
// UpdateFactoryCopy=1 release 60-61. ALL keeps only the private 40-41. ALP needs the BIOS's
// permission, and with secure boot it still keeps the whole map's NV storage 20-21 and 50.
// Protection movement releases every protected block even on secure boot, and private movement
// releases 40-41.
INSTANTIATE_TEST_SUITE_P(
    Policy, ReserveTableTest,
    testing::Values(
        ReserveCase{"MapsAsTheyAre", {}, "", {}, kAll},
        ReserveCase{"SecureBootKeepsEveryNvStorage", {false, true}, "", {}, {10, 11, 20, 21, 30, 40, 41, 50, 60, 61}},
        ReserveCase{"AlpNotAllowedByTheBios", {}, "", {u"-alp"}, kAll},
        ReserveCase{"AlpAllowedOption", {true, false}, "", {u"-alp"}, {}},
        ReserveCase{"AlpAllowedSetting", {true, false}, "[ForceFlash]\r\nALP=1\r\n", {}, {}},
        ReserveCase{"AlpAllowedNotAsked", {true, false}, "", {}, kAll},
        ReserveCase{"AlpOnSecureBootKeepsNvStorage", {true, true}, "", {u"-alp"}, {20, 21, 50}},
        ReserveCase{"AllOption", {}, "", {u"-all"}, {40, 41}},
        ReserveCase{"AllSetting", {}, "[ForceFlash]\r\nALL=1\r\n", {}, {40, 41}},
        ReserveCase{"VariableSetting", {}, "[ForceFlash]\r\nVariable=1\r\n", {}, {20, 21, 30, 40, 41, 60, 61}},
        ReserveCase{"VariableOption", {}, "", {u"-fv"}, {20, 21, 30, 40, 41, 60, 61}},
        ReserveCase{"TypeOption", {}, "", {u"-ft:02"}, {20, 21, 30, 40, 41, 60, 61}},
        ReserveCase{"TypeSetting", {}, "[ForceFlash]\r\nType#01=1\r\n", {}, {10, 11, 20, 21, 40, 41, 60, 61}},
        ReserveCase{"SeveralTypeOptions", {}, "", {u"-fv", u"-fm"}, {20, 21, 40, 41, 60, 61}},
        ReserveCase{"UnvsUnmarksNvStorage", {}, "", {u"-unvs"}, {10, 11, 30, 40, 41, 60, 61}},
        ReserveCase{"UnvsOnSecureBoot", {false, true}, "", {u"-unvs"}, {10, 11, 30, 40, 41, 60, 61}},
        ReserveCase{"UpdateNvStorageSetting", {}, "[SecurityFlashFactoryUpdate]\r\nUpdateNvStorage=1\r\n", {},
                    {10, 11, 30, 40, 41, 60, 61}},
        ReserveCase{"UfcUnmarksFactoryCopy", {}, "", {u"-ufc"}, {10, 11, 20, 21, 30, 40, 41}},
        ReserveCase{"UpdateFactoryCopySetting", {}, "[SecurityFlashFactoryUpdate]\r\nUpdateFactoryCopy=1\r\n", {},
                    {10, 11, 20, 21, 30, 40, 41}},
        ReserveCase{"ProtectionMovement", {false, true}, "[Others]\r\nEnableProtectionRegionMovement=1\r\n", {},
                    {40, 41}},
        ReserveCase{"PrivateMovement", {}, "[Others]\r\nEnablePrivateRegionMovement=1\r\n", {},
                    {10, 11, 20, 21, 30, 60, 61}}),
    [](const testing::TestParamInfo<ReserveCase>& Info) { return std::string(Info.param.Name); });

// With UseBvdtRomMap=1 the image's map replaces both platform maps. The type 02 entry reserves 70
// and the FE entry reserves 80-81, and no platform block stays reserved.
TEST_F(ProtectTest, BvdtRomMapReplacesThePlatformMapsWhenAsked) {
  Start({});
  LoadBvdtMap({{0x02, At(70), kBlock}, {0xFE, At(80), 2 * kBlock}});
  LoadIni("[ForceFlash]\r\nUseBvdtRomMap=1\r\n");

  SetRsvd_13h();

  EXPECT_EQ(Reserved(), (std::set<UINT32>{70, 80, 81}));
}

// Without the setting, a loaded BVDT map is ignored and the platform maps decide.
TEST_F(ProtectTest, BvdtRomMapIsNotUsedUnlessAsked) {
  Start({});
  LoadBvdtMap({{0x02, At(70), kBlock}});

  SetRsvd_13h();

  EXPECT_EQ(Reserved(), kAll);
}

// When the setting is on but the image has no BVDT map, the platform maps are used.
TEST_F(ProtectTest, PlatformMapsServeWhenTheImageHasNoBvdtRomMap) {
  Start({});
  LoadIni("[ForceFlash]\r\nUseBvdtRomMap=1\r\n");

  SetRsvd_13h();

  EXPECT_EQ(Reserved(), kAll);
}

// -fv turns the type 02 row into Skip while type 06 stays Reserved. The private range 40-41 is
// logged with an inclusive end, At(42) - 1.
TEST_F(ProtectTest, DebugLogListsEachProtectedRegion) {
  Start({});
  RecordOptions({u"-fv"});

  SetRsvd_13h();

  std::string log = EngineLog();
  EXPECT_THAT(log, HasSubstr("Protect private region (FFFEA000 ~ FFFEA7FF)\r\n"));
  EXPECT_THAT(log, HasSubstr(" Protection Region Map\r\n----------+-----+----------\r\n"
                             "   Skip   | 02h | Variable\r\n"
                             " Reserved | 06h | NV Storage\r\n"));
  EXPECT_THAT(log, HasSubstr("<=== SetRsvd_13h\r\n"));
}

// ChangeAll makes every block of the new image differ from the ROM. After the write, the nine
// reserved blocks hold the old ROM and every other block holds the new image.
TEST_F(ProtectTest, ReservedBlocksSurviveAWholeImageWrite) {
  Start({});
  ChangeAll();
  SetRsvd_13h();

  ASSERT_TRUE(WriteImageBlocks(NewImage.data(), UINT32(NewImage.size())));

  for (UINT32 block = 0; block < enginetest::kBlocks; block++) {
    EXPECT_EQ(RomBlock(block), ImageBlock(kAll.count(block) ? OldRom : NewImage, block)) << block;
  }
}

struct TypeReserveCase {
  const char* Name;
  UINT8 Type;
  // 1 marks the type's regions reserved, and 0 releases them.
  UINT8 Status;
  std::string Line;
  std::set<UINT32> Reserved;
};

class TypeReserveTest : public ProtectTest, public testing::WithParamInterface<TypeReserveCase> {};

TEST_P(TypeReserveTest, MarksEveryWholeMapRegionOfTheType) {
  const TypeReserveCase& c = GetParam();
  Start({});
  // Blocks 60-61 start reserved. Releasing type 16 then shows them cleared, and an absent type
  // shows them left alone.
  MarkBlocks(At(60), At(61), BLOCK_STATUS_RESERVED);

  SetTypeReserve_1Eh(c.Type, c.Status);

  EXPECT_EQ(Reserved(), c.Reserved);
  EXPECT_THAT(EngineLog(), HasSubstr(c.Line));
}

// Type 06 has two whole-map regions, 20-21 at 0xFFFE5000 (0x800 bytes) and 50 at 0xFFFEC800 (0x400
// bytes). Each is logged and reserved beside the pre-marked 60-61. Type 33 is in no entry, so only
// the exit is logged.
INSTANTIATE_TEST_SUITE_P(
    WholeMap, TypeReserveTest,
    testing::Values(TypeReserveCase{"ProtectNv", 0x06, 1, " Protect [06h] 0xFFFE5000 size 0x00000800\r\n"
                                                          " Protect [06h] 0xFFFEC800 size 0x00000400\r\n",
                                    {20, 21, 50, 60, 61}},
                    TypeReserveCase{"UnprotectFactoryCopy", 0x16, 0, " Unprotect [16h] 0xFFFEF000 size 0x00000800\r\n",
                                    {}},
                    TypeReserveCase{"TypeNotInTheMap", 0x33, 1, "<=== SetTypeReserve_1Eh\r\n", {60, 61}}),
    [](const testing::TestParamInfo<TypeReserveCase>& Info) { return std::string(Info.param.Name); });

TEST_F(ProtectTest, EmptyWholeMapChangesNothing) {
  Start({});
  // With no entries, the call returns at once and logs its own exit reason.
  gWholeRomMap.Count = 0;

  SetTypeReserve_1Eh(0x06, 1);

  EXPECT_TRUE(Reserved().empty());
  EXPECT_THAT(EngineLog(), HasSubstr("<=== SetTypeReserve_1Eh (Count is 0)\r\n"));
}

TEST_F(ProtectTest, EmptyRegionReservesNoBlock) {
  Start({});
  // A zero-size private region claims no block, so 40-41 drop out while the rest stay.
  gPlatformRomMap.Private[0].Size = 0;
  gPlatformRomMap.Private[0].Start = 0;

  SetRsvd_13h();

  EXPECT_EQ(Reserved(), (std::set<UINT32>{10, 11, 20, 21, 30, 60, 61}));
}

TEST_F(ProtectTest, RegionInsideBlocksReservesEveryBlockItTouches) {
  Start({});
  // The region starts 0x200 into block 10 and is one block long, so it ends 0x200 into block 11.
  // Both blocks are reserved, which matches kAll.
  gPlatformRomMap.Protection[0].Start = At(10) + 0x200;
  gPlatformRomMap.Protection[0].Size = kBlock;

  SetRsvd_13h();

  EXPECT_EQ(Reserved(), kAll);
  gPlatformRomMap.Protection[0].Start = At(12) + 0x200;
  gPlatformRomMap.Protection[0].Size = 0x100;
  // Every status is cleared so the second result holds only what the second call marks. A
  // 0x100-byte region inside block 12 reserves just block 12, and 10-11 are free.
  for (UINT32 i = 0; i < GetBlockCount(); i++) {
    gFlashPart.BlockTable[i].Status = 0;
  }

  SetRsvd_13h();

  EXPECT_EQ(Reserved(), (std::set<UINT32>{12, 20, 21, 30, 40, 41, 60, 61}));
}

// The whole map's first NV storage region (blocks 20-21 in the maps)
// placed elsewhere.
void PlaceWholeMapNv(UINT32 Start, UINT32 Size) {
  // Raw[0] is the whole map's first entry, the NV storage that Maps puts at 20-21.
  gWholeRomMap.Raw[0].Start = Start;
  gWholeRomMap.Raw[0].Size = Size;
}

struct RegionRuleCase {
  const char* Name;
  UINT32 Start;
  UINT32 Size;
  std::set<UINT32> Blocks;  // besides the whole map's second NV region, block 50
};

class RegionRuleTest : public ProtectTest, public testing::WithParamInterface<RegionRuleCase> {};

// Keeping a region and releasing it claim the same blocks: every block the
// region shares a byte with.
TEST_P(RegionRuleTest, MarkingAndUnmarkingClaimTheSameBlocks) {
  const RegionRuleCase& c = GetParam();
  Start({});
  PlaceWholeMapNv(c.Start, c.Size);
  std::set<UINT32> kept = c.Blocks;
  kept.insert(50);

  ASSERT_TRUE(SetTypeReserve_1Eh(0x06, BLOCK_STATUS_RESERVED));
  EXPECT_EQ(Reserved(), kept);

  // Releasing type 06 clears the same blocks, 50 included, and leaves nothing reserved.
  ASSERT_TRUE(SetTypeReserve_1Eh(0x06, 0));
  EXPECT_TRUE(Reserved().empty());
}

// A block is claimed when it shares a byte with [Start, Start + Size). Starting 0x200 into 20 with
// two blocks' length ends 0x200 into 22, giving 20-22. Starting at 20 with kBlock + 0x200 ends
// inside 21, giving 20-21. A region running past the last block claims only that block.
INSTANTIATE_TEST_SUITE_P(
    NvStorage, RegionRuleTest,
    testing::Values(RegionRuleCase{"Aligned", At(20), 2 * kBlock, {20, 21}},
                    RegionRuleCase{"StartsInsideABlock", At(20) + 0x200, 2 * kBlock, {20, 21, 22}},
                    RegionRuleCase{"EndsInsideABlock", At(20), kBlock + 0x200, {20, 21}},
                    RegionRuleCase{"InsideOneBlock", At(20) + 0x100, 0x100, {20}},
                    RegionRuleCase{"RunsPastTheTopOfTheRom", At(enginetest::kBlocks - 1) + 0x200, 2 * kBlock,
                                   {enginetest::kBlocks - 1}}),
    [](const testing::TestParamInfo<RegionRuleCase>& Info) { return std::string(Info.param.Name); });

// The NV storage the BIOS protects starts inside block 20: kept, it holds
// blocks 20-22; -unvs or UpdateNvStorage=1 must release all three.
struct NvReleaseCase {
  const char* Name;
  std::string Ini;
  std::vector<std::u16string> Options;
};

class NvReleaseTest : public ProtectTest, public testing::WithParamInterface<NvReleaseCase> {};

TEST_P(NvReleaseTest, ReleasesTheNvStorageStartingInsideABlockWhole) {
  Start({});
  // The protected map's second entry is the NV storage 20-21. Moved 0x200 later with its two-block
  // size, it touches 20-22, as does the whole map's NV entry placed the same way.
  gPlatformRomMap.Protection[1].Start = At(20) + 0x200;
  PlaceWholeMapNv(At(20) + 0x200, 2 * kBlock);
  LoadIni(GetParam().Ini);
  RecordOptions(GetParam().Options);

  ASSERT_TRUE(SetRsvd_13h());

  // All three touched blocks, 20-22, are free, not just the two an aligned region would cover.
  EXPECT_EQ(Reserved(), (std::set<UINT32>{10, 11, 30, 40, 41, 60, 61}));
  EXPECT_THAT(EngineLog(), HasSubstr(" Unprotect [06h] 0xFFFE5200 size 0x00000800\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    NvStorage, NvReleaseTest,
    testing::Values(NvReleaseCase{"UnvsOption", "", {u"-unvs"}},
                    NvReleaseCase{"UpdateNvStorageSetting", "[SecurityFlashFactoryUpdate]\r\nUpdateNvStorage=1\r\n", {}}),
    [](const testing::TestParamInfo<NvReleaseCase>& Info) { return std::string(Info.param.Name); });

// A map the policy works from that cannot be copied stops it before it
// marks anything: the caller must not write.
struct CopyFailureCase {
  const char* Name;
  Platform Machine;
  std::string Ini;
  std::vector<std::u16string> Options;
  UINT64 FailingAllocation;  // counted from the call
  const char* Reason;
};

class CopyFailureTest : public ProtectTest, public testing::WithParamInterface<CopyFailureCase> {};

TEST_P(CopyFailureTest, StopsThePolicy) {
  const CopyFailureCase& c = GetParam();
  Start(c.Machine);
  // The BVDT map is loaded in every case. With UseBvdtRomMap=1 the same allocation numbers fail,
  // so its copies are made in the same order as the platform maps' copies.
  LoadBvdtMap({{0x02, At(70), kBlock}, {0xFE, At(80), 2 * kBlock}});
  LoadIni(c.Ini);
  RecordOptions(c.Options);
  // The count of outstanding pool allocations before the call, compared with the count after it.
  const size_t held = Env.Memory().OutstandingPool().size();
  Env.Memory().FailNthAllocation(c.FailingAllocation);

  EXPECT_FALSE(SetRsvd_13h());

  // Failures are cleared before the checks, so the injected failure can reach only SetRsvd_13h.
  Env.Memory().ClearAllocationFailures();
  EXPECT_THAT(Screen(), testing::EndsWith("Error: Allocate memory for protected regions failed.\n"));
  EXPECT_THAT(EngineLog(), HasSubstr(std::string("<=== SetRsvd_13h (") + c.Reason + ")\r\n"));
  EXPECT_EQ(Env.Memory().OutstandingPool().size(), held) << "a copy made before the failure is released";
}

// Allocation 1 copies the private map and allocation 2 the protection map. The third copy is of
// the whole map, made only when a policy needs it: secure boot keeping NV storage, -unvs or -ufc.
INSTANTIATE_TEST_SUITE_P(
    Policy, CopyFailureTest,
    testing::Values(
        CopyFailureCase{"PrivateMap", {}, "", {}, 1, "Copy ROM map failed"},
        CopyFailureCase{"ProtectionMap", {}, "", {}, 2, "Copy ROM map failed"},
        CopyFailureCase{"BvdtPrivateMap", {}, "[ForceFlash]\r\nUseBvdtRomMap=1\r\n", {}, 1, "Copy ROM map failed"},
        CopyFailureCase{"BvdtProtectionMap", {}, "[ForceFlash]\r\nUseBvdtRomMap=1\r\n", {}, 2,
                        "Copy ROM map failed"},
        CopyFailureCase{"WholeMapToKeepNvStorage", {false, true}, "", {}, 3, "Copy whole ROM map failed"},
        CopyFailureCase{"WholeMapToReleaseNvStorage", {}, "", {u"-unvs"}, 3, "Copy whole ROM map failed"},
        CopyFailureCase{"WholeMapToReleaseFactoryCopy", {}, "", {u"-ufc"}, 3, "Copy whole ROM map failed"}),
    [](const testing::TestParamInfo<CopyFailureCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
