// A legacy update planned and written: the whole ROM or selected regions
// in the staging image, the size checks, the announcements to the BIOS
// and the completion left pending.
#include "base/MemoryAllocation.h"
#include "driver/cmdline/Options.h"
#include "driver/companion/EcUpdate.h"
#include "driver/config/Settings.h"
#include "driver/core/Resources.h"
#include "driver/engine/Plan.h"
#include "driver/flows/Completion.h"
#include "driver/policy/Permission.h"
#include "driver/rom/ExternalRegions.h"
#include "tests/driver/engine/PlanFixture.h"

namespace {
using plantest::PlanTest;
using testing::HasSubstr;
using testing::Not;
using namespace plantest;

// The Count consecutive block indices from First; an empty vector when Count is zero.
std::vector<UINT32> Range(UINT32 First, UINT32 Count) {
  std::vector<UINT32> blocks;
  for (UINT32 b = First; b < First + Count; b++) {
    blocks.push_back(b);
  }
  return blocks;
}

// With no region selected the whole image is written, except the protected span at 0x10000 (blocks
// BlockOf(0x10000) = 64 and 65). Those blocks keep OldRom's bytes and are never programmed.
TEST_F(PlanTest, WholeRomUpdateWritesEveryBlockButTheProtectedOnes) {
  StartPlan();
  ChangeAll();

  ASSERT_TRUE(FuncUpdate_via15h(NewImage.data(), kRomSize));

  // The expected part: NewImage with the protected span put back from OldRom.
  std::vector<UINT8> expected = NewImage;
  std::copy(OldRom.begin() + kProtectedOffset, OldRom.begin() + kProtectedOffset + kProtectedSize,
            expected.begin() + kProtectedOffset);
  EXPECT_EQ(BlocksDifferingFrom(expected), std::vector<UINT32>{});
  EXPECT_EQ(Programs(BlockOf(kProtectedOffset)), 0u);
  EXPECT_EQ(Programs(BlockOf(kProtectedOffset) + 1), 0u);
  EXPECT_EQ(Calls(0x17), 0u);  // no region selected
  // A legacy update makes one announcement, after the flash and with its outcome; there is none
  // before it.
  std::vector<SIM_BIOS_CUSTOMIZATION_2> said = Announcements();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].Action, CUSTOMIZATION_2_AFTER_FLASH);
  EXPECT_EQ(said[0].Status, CUSTOMIZATION_2_STATUS_SUCCESS);
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_ENTIRE);
  // Both the 13h and FD rows give kRomSize (0x20000), and EC shows 0K because the image carries no
  // EC part.
  EXPECT_THAT(EngineLog(), HasSubstr(" entire Legacy\r\n-----+------\r\n  13h  0x20000\r\n   FD  0x20000\r\n   EC  0K"));
  EXPECT_THAT(EngineLog(), HasSubstr("<=== FuncUpdate_via15h\r\n"));
}

// The embedded path announces twice: before the flash with no status, then after it with success.
TEST_F(PlanTest, EmbeddedUpdateAnnouncesBeforeAndAfter) {
  StartPlan();
  Change({3, 100});

  ASSERT_TRUE(EfiUpdate_via15h(NewImage.data(), kRomSize));

  std::vector<SIM_BIOS_CUSTOMIZATION_2> said = Announcements();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].Action, CUSTOMIZATION_2_BEFORE_FLASH);
  EXPECT_EQ(said[0].Status, CUSTOMIZATION_2_STATUS_NONE);
  EXPECT_EQ(said[1].Action, CUSTOMIZATION_2_AFTER_FLASH);
  EXPECT_EQ(said[1].Status, CUSTOMIZATION_2_STATUS_SUCCESS);
  // Blocks 3 and 100 lie outside the protected blocks 64 and 65, so no protected span has to be
  // restored in the expected image.
  EXPECT_EQ(BlocksDifferingFrom(NewImage), std::vector<UINT32>{});
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_ENTIRE);
}

// Block 10 differs, so a 15h write is reached. Fail makes it report a write failure, and the one
// after-flash announcement carries the failure status.
TEST_F(PlanTest, FailedWriteIsAnnouncedAndLeavesCompletionAlone) {
  StartPlan();
  Change({10});
  Fail(0x15, SIM_BIOS_STATUS_WRITE_FAILED);

  EXPECT_FALSE(FuncUpdate_via15h(NewImage.data(), kRomSize));

  std::vector<SIM_BIOS_CUSTOMIZATION_2> said = Announcements();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].Action, CUSTOMIZATION_2_AFTER_FLASH);
  EXPECT_EQ(said[0].Status, CUSTOMIZATION_2_STATUS_FAILURE);
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_TERMINATED);
}

// A way of selecting regions: a command-line flag, a settings key reached through a member
// pointer, or both, with the bitmask GetRegionSelection should give.
struct SelectionCase {
  const char* Name;
  OPTION Option;           // OptionNone: none
  UINT8 REGION_SETTINGS::*Key;  // nullptr: none
  UINT8 Expected;
};

class RegionSelectionTest : public PlanTest, public testing::WithParamInterface<SelectionCase> {};

// Each source is set to 1 alone. The last case sets one of each and expects the two bits ORed.
TEST_P(RegionSelectionTest, OptionOrRegionKeySelects) {
  const SelectionCase& c = GetParam();
  StartPlan();
  if (c.Option != OptionNone) {
    gOptions.Flags[c.Option] = 1;
  }
  if (c.Key != nullptr) {
    gSettings.Region.*c.Key = 1;
  }

  // Reads both the flags and the region settings into the selection; it must run after they are
  // set.
  SetStatus_region();

  EXPECT_EQ(GetRegionSelection(), c.Expected);
}

// Each case's Name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Sources, RegionSelectionTest,
    testing::Values(SelectionCase{"Nothing", OptionNone, nullptr, 0},
                    SelectionCase{"BiosOption", OptionBios, nullptr, REGION_SELECT_BIOS},
                    SelectionCase{"GbeOption", OptionGbe, nullptr, REGION_SELECT_GBE},
                    SelectionCase{"MeOption", OptionMe, nullptr, REGION_SELECT_ME},
                    SelectionCase{"DescOption", OptionDesc, nullptr, REGION_SELECT_DESCRIPTOR},
                    SelectionCase{"PdrOption", OptionPdr, nullptr, REGION_SELECT_PLATFORM_DATA},
                    SelectionCase{"BiosKey", OptionNone, &REGION_SETTINGS::BIOS, REGION_SELECT_BIOS},
                    SelectionCase{"GbEKey", OptionNone, &REGION_SETTINGS::GbE, REGION_SELECT_GBE},
                    SelectionCase{"MeKey", OptionNone, &REGION_SETTINGS::ME, REGION_SELECT_ME},
                    SelectionCase{"DescKey", OptionNone, &REGION_SETTINGS::DESC, REGION_SELECT_DESCRIPTOR},
                    SelectionCase{"PlatformDataKey", OptionNone, &REGION_SETTINGS::Platform_Data,
                                  REGION_SELECT_PLATFORM_DATA},
                    SelectionCase{"OptionAndOtherKey", OptionMe, &REGION_SETTINGS::BIOS,
                                  REGION_SELECT_ME | REGION_SELECT_BIOS}),
    [](const testing::TestParamInfo<SelectionCase>& Info) { return std::string(Info.param.Name); });

// ME comes from the flag and DESC from the key. ClearMeSelection runs after SetStatus_region has
// logged, so the log still shows ME as 1 while the selection keeps only the descriptor bit.
TEST_F(PlanTest, SelectionLogsItsBitsAndLosesMe) {
  StartPlan();
  gOptions.Flags[OptionMe] = 1;
  gSettings.Region.DESC = 1;

  SetStatus_region();
  ClearMeSelection();

  EXPECT_EQ(GetRegionSelection(), REGION_SELECT_DESCRIPTOR);
  EXPECT_THAT(EngineLog(), HasSubstr(" SetStatus_region()\r\n----+--------\r\n 0   BIOS\r\n 0   GbE\r\n 1   ME\r\n"
                                     " 1   DESC\r\n 0   PlatformData\r\n"));
}

// A region flag and that region's span in the default layout; the update gets only the region's
// bytes.
struct RegionImageCase {
  const char* Name;
  OPTION Option;
  UINT32 Offset, Size;
};

class RegionUpdateTest : public PlanTest, public testing::WithParamInterface<RegionImageCase> {};

// Every block of NewImage differs, yet only the selected region's blocks may change.
TEST_P(RegionUpdateTest, ImageLandsInItsRegionAndNothingElseChanges) {
  const RegionImageCase& c = GetParam();
  StartPlan();
  ChangeAll();
  gOptions.Flags[c.Option] = 1;
  SetStatus_region();

  // The image starts at the region's offset in NewImage and is exactly the region's size.
  ASSERT_TRUE(FuncUpdate_via15h(NewImage.data() + c.Offset, c.Size));

  std::vector<UINT8> expected = OldWith(c.Offset, c.Size);
  // Only the BIOS case (0x8000..0x20000) covers the protected offset 0x10000, so only there is the
  // protected span put back.
  if (c.Offset <= kProtectedOffset && kProtectedOffset < c.Offset + c.Size) {
    std::copy(OldRom.begin() + kProtectedOffset, OldRom.begin() + kProtectedOffset + kProtectedSize,
              expected.begin() + kProtectedOffset);
  }
  EXPECT_EQ(BlocksDifferingFrom(expected), std::vector<UINT32>{});
  // Call 17h is the region-map request, the one whose failure the stop cases log as "Get Intel
  // region map failed"; a region update asks it once.
  EXPECT_EQ(Calls(0x17), 1u);
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_ENTIRE);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, RegionUpdateTest,
    testing::Values(RegionImageCase{"Descriptor", OptionDesc, kDescOffset, kDescSize},
                    RegionImageCase{"GbE", OptionGbe, kGbeOffset, kGbeSize},
                    RegionImageCase{"Me", OptionMe, kMeOffset, kMeSize},
                    RegionImageCase{"Bios", OptionBios, kBiosOffset, kBiosSize}),
    [](const testing::TestParamInfo<RegionImageCase>& Info) { return std::string(Info.param.Name); });

// A whole-ROM image with only the GbE key set still writes only GbE's 0x1000..0x2000. Every other
// region keeps OldRom's bytes, the protected span included.
TEST_F(PlanTest, WholeRomImageWithRegionsReservesTheOthers) {
  StartPlan();
  ChangeAll();
  gSettings.Region.GbE = 1;
  SetStatus_region();

  ASSERT_TRUE(FuncUpdate_via15h(NewImage.data(), kRomSize));

  EXPECT_EQ(BlocksDifferingFrom(OldWith(kGbeOffset, kGbeSize)), std::vector<UINT32>{});
}

// A selection and an image size that the size checks refuse. Screen is the expected screen text,
// or "" to require no "Error" there. Reason is what the log shows after the function's exit
// marker.
struct MismatchCase {
  const char* Name;
  UINT32 Selection;  // REGION_SELECT_*
  UINT32 Size;
  const char* Screen;  // "" : nothing on the screen
  const char* Reason;
};

class SizeMismatchTest : public PlanTest, public testing::WithParamInterface<MismatchCase> {};

TEST_P(SizeMismatchTest, RefusedBeforeAnyWrite) {
  const MismatchCase& c = GetParam();
  StartPlan();
  // Only the BIOS, ME and descriptor bits are turned into region keys.
  gSettings.Region.BIOS = (c.Selection & REGION_SELECT_BIOS) != 0;
  gSettings.Region.ME = (c.Selection & REGION_SELECT_ME) != 0;
  gSettings.Region.DESC = (c.Selection & REGION_SELECT_DESCRIPTOR) != 0;
  SetStatus_region();
  // Filled with 0x3C; the content doesn't matter, since the refusal must come before any 15h
  // write.
  std::vector<UINT8> image(c.Size, 0x3C);

  EXPECT_FALSE(FuncUpdate_via15h(image.data(), c.Size));

  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_EQ(BlocksDifferingFrom(OldRom), std::vector<UINT32>{});
  if (*c.Screen != 0) {
    EXPECT_THAT(Screen(), HasSubstr(c.Screen));
  } else {
    EXPECT_THAT(Screen(), Not(HasSubstr("Error")));
  }
  EXPECT_THAT(EngineLog(), HasSubstr(std::string("<=== FuncUpdate_via15h (") + c.Reason + ")"));
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_TERMINATED);
}

// kRomSize + 0x10000 leaves a 64 KiB EC part that no EC option announces. An EC part of 0x200400,
// over two megabytes, is refused with nothing on the screen. Two regions selected with one size
// fail on the one that doesn't match: here ME (0x6000 against 0x18000).
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeMismatchTest,
    testing::Values(
        MismatchCase{"EcPartWithoutEcOptions", 0, kRomSize + 0x10000,
                     "Error: Size not match!\n ROM Size = 0x20000\n File (with EC) Size = 64K\n",
                     "FuncSize_entire failed"},
        MismatchCase{"EcPartOverTwoMegabytes", 0, kRomSize + 0x200400, "", "FuncSize_entire failed"},
        MismatchCase{"SmallImageWithoutRegions", 0, 0x8000,
                     "Error: Size not match!\n ROM Size = 0x20000\n File Size = 0x8000\n", "FuncSize_region failed"},
        MismatchCase{"DescriptorOfWrongSize", REGION_SELECT_DESCRIPTOR, 0x2000,
                     "Warning:\nNew Descriptor region (    2000h) does not match with current (    1000h)\n",
                     "FuncSize_region failed"},
        MismatchCase{"BiosAndMeShareOneSize", REGION_SELECT_BIOS | REGION_SELECT_ME, kBiosSize,
                     "Warning:\nNew ME region (   18000h) does not match with current (    6000h)\n",
                     "FuncSize_region failed"},
        MismatchCase{"ImageSmallerThanBiosRegion", REGION_SELECT_BIOS, 0x8000,
                     "Warning:\nNew BIOS region (    8000h) does not match with current (   18000h)\n",
                     "FuncSize_region failed"}),
    [](const testing::TestParamInfo<MismatchCase>& Info) { return std::string(Info.param.Name); });

// One locked range covering the whole ME region, given as an absolute address (kBase + 0x2000,
// 0x6000 bytes).
void LockMe(SIM_BIOS_PROFILE* Profile) {
  Profile->LockedRangeCount = 1;
  Profile->LockedRanges[0] = {kBase + kMeOffset, kMeSize};
}

// ME and BIOS are both selected but ME is locked. The embedded update warns, skips ME, and writes
// BIOS except its protected span.
TEST_F(PlanTest, EmbeddedUpdateLeavesALockedMeAlone) {
  StartPlan(LockMe);
  ChangeAll();
  gOptions.Flags[OptionMe] = 1;
  gOptions.Flags[OptionBios] = 1;
  SetStatus_region();

  ASSERT_TRUE(EfiUpdate_via15h(NewImage.data(), kRomSize));

  EXPECT_THAT(Screen(), HasSubstr("*** Warning ***"));
  EXPECT_THAT(Screen(), HasSubstr("ME locked, skip update region ME"));
  std::vector<UINT8> expected = OldWith(kBiosOffset, kBiosSize);
  std::copy(OldRom.begin() + kProtectedOffset, OldRom.begin() + kProtectedOffset + kProtectedSize,
            expected.begin() + kProtectedOffset);
  EXPECT_EQ(BlocksDifferingFrom(expected), std::vector<UINT32>{});
  // The ME blocks: BlockOf(0x2000) = 8 and 0x6000 / kBlock = 24 blocks, that is 8 through 31, none
  // of them programmed.
  for (UINT32 b : Range(BlockOf(kMeOffset), kMeSize / kBlock)) {
    EXPECT_EQ(Programs(b), 0u) << b;
  }
}

}  // namespace

namespace {
// An EC part size given to FuncChk_SizeEC, the EC option set, if any, whether the check accepts,
// and the expected screen text.
struct EcCase {
  const char* Name;
  UINT32 EcSize;
  OPTION Flag;  // OptionNone: none
  bool Accepted;
  const char* Screen;  // "": nothing
};

class EcPartCheckTest : public PlanTest, public testing::WithParamInterface<EcCase> {};

TEST_P(EcPartCheckTest, JudgesTheEcPartAndItsOptions) {
  const EcCase& c = GetParam();
  StartPlan();
  if (c.Flag != OptionNone) {
    gOptions.Flags[c.Flag] = 1;
  }

  // FuncChk_SizeEC is called directly here, without the rest of the update.
  EXPECT_EQ(FuncChk_SizeEC(c.EcSize), c.Accepted ? TRUE : FALSE);

  // Only an EC part the options announce reaches the BIOS's EC part check
  // (one 128 KiB part by default).
  bool asked = c.EcSize != 0 && c.EcSize <= EC_PART_MAX_SIZE && c.Flag != OptionNone;
  // With 0x40000 and -ecb the part is nonzero, within the limit and announced, so 21h is asked
  // once and the part is refused. With 0x200001 the call is never reached.
  EXPECT_EQ(Calls(0x21), asked ? 1u : 0u);

  if (*c.Screen != 0) {
    EXPECT_THAT(Screen(), HasSubstr(c.Screen));
  } else {
    EXPECT_THAT(Screen(), Not(HasSubstr("Error")));
  }
  // The log gives the size in whole KiB, rounded down: 0x10000 shows as 64K and 0x200001 as 2048K.
  EXPECT_THAT(EngineLog(), HasSubstr(" FuncChk_SizeEC\r\n-----+---------\r\n   EC  " + std::to_string(c.EcSize / 1024) + "K\r\n"));
}

// Size zero passes only without an EC option. 0x200000 with no option is refused with the "with
// EC" message, while 0x200001 is refused without any message.
INSTANTIATE_TEST_SUITE_P(
    Parts, EcPartCheckTest,
    testing::Values(EcCase{"NoEcPart", 0, OptionNone, true, ""},
                    EcCase{"EobWithoutEcPart", 0, OptionEob, false,
                           "Error: Size not match!\n ROM Size = 0x20000\n File (with EC) Size = 0K\n"},
                    EcCase{"EcbWithoutEcPart", 0, OptionEcb, false, "File (with EC) Size = 0K\n"},
                    EcCase{"LargestEcPartWithoutOptions", 0x200000, OptionNone, false, "File (with EC) Size = 2048K\n"},
                    EcCase{"EcPartOverTwoMegabytes", 0x200001, OptionEob, false, ""},
                    EcCase{"EcPartWithEobFitsTheEcPart", 0x10000, OptionEob, true, ""},
                    EcCase{"EcPartWithEcbLargerThanTheEcPart", 0x40000, OptionEcb, false, ""}),
    [](const testing::TestParamInfo<EcCase>& Info) { return std::string(Info.param.Name); });
}  // namespace

namespace {
// A combined file holds a 64 KiB EC part followed by the ROM image. With -ecb the EC part is
// copied out for the EC update and the ROM part is written as a whole-ROM image.
TEST_F(PlanTest, CombinedFileKeepsItsEcPartForTheEcUpdate) {
  StartPlan();
  ChangeAll();
  // The EC copy goes into this buffer, which the test allocates and frees itself.
  gWorkBuffers.EcImage = static_cast<UINT8*>(AllocateZeroPool(EC_IMAGE_BUFFER_SIZE));
  ASSERT_NE(gWorkBuffers.EcImage, nullptr);
  gOptions.Flags[OptionEcb] = 1;
  std::vector<UINT8> file(0x10000);
  for (UINT32 i = 0; i < file.size(); i++) {
    // The pattern wraps modulo 256: byte 85 gives 3 * 85 + 1 = 256, stored as 0x00.
    file[i] = UINT8(i * 3 + 1);
  }
  const std::vector<UINT8> ec = file;
  // 0x10000 + kRomSize = 0x30000, the size that the EcPartWithoutEcOptions mismatch case refuses;
  // here -ecb makes it acceptable.
  file.insert(file.end(), NewImage.begin(), NewImage.end());

  EXPECT_TRUE(FuncUpdate_via15h(file.data(), UINT32(file.size())));

  EXPECT_EQ(std::vector<UINT8>(gWorkBuffers.EcImage, gWorkBuffers.EcImage + ec.size()), ec);
  EXPECT_EQ(gEcUpdate.ImageLength, ec.size());
  EXPECT_EQ(Calls(0x21), 1u);
  // With -ecb the 1Bh exchange hands the EC part over first.
  std::vector<SIM_BIOS_LOG_ENTRY> chunks = Entries(0x1B);
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks[0].In.Edi, 0u);
  std::vector<UINT8> expected = NewImage;
  std::copy(OldRom.begin() + kProtectedOffset, OldRom.begin() + kProtectedOffset + kProtectedSize,
            expected.begin() + kProtectedOffset);
  EXPECT_EQ(BlocksDifferingFrom(expected), std::vector<UINT32>{});
  // Freed and cleared so no later test sees a pointer to freed memory.
  FreePool(gWorkBuffers.EcImage);
  gWorkBuffers.EcImage = nullptr;
}
}  // namespace

namespace {
// A way for planning to stop before any write. Embedded picks the update function, FailingCall is
// the BIOS call made to fail with a read error, and UseBvdtRomMap switches the ROM-map source.
// Reason is the expected log text and Screen the expected screen text.
struct StopCase {
  const char* Name;
  bool Embedded;
  UINT8 FailingCall;  // 0: none
  bool UseBvdtRomMap;
  const char* Reason;
  const char* Screen;  // "": nothing asserted
};

class PlanningStopTest : public PlanTest, public testing::WithParamInterface<StopCase> {};

TEST_P(PlanningStopTest, StopsBeforeTheFirstWrite) {
  const StopCase& c = GetParam();
  StartPlan();
  ChangeAll();
  gSettings.Region.BIOS = 1;
  SetStatus_region();
  gSettings.ForceFlash.UseBvdtRomMap = c.UseBvdtRomMap ? 1 : 0;
  if (c.FailingCall != 0) {
    Fail(c.FailingCall, SIM_BIOS_STATUS_READ_FAILED);
  }
  Env.Keys().QueueText(u"k");

  // Both paths take the same whole-ROM image with BIOS selected.
  BOOLEAN done = c.Embedded ? EfiUpdate_via15h(NewImage.data(), kRomSize) : FuncUpdate_via15h(NewImage.data(), kRomSize);

  EXPECT_FALSE(done);
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_EQ(BlocksDifferingFrom(OldRom), std::vector<UINT32>{});
  std::string name = c.Embedded ? "EfiUpdate_via15h" : "FuncUpdate_via15h";
  EXPECT_THAT(EngineLog(), HasSubstr("<=== " + name + " (" + c.Reason + ")"));
  // An empty Screen matches any screen, so those cases check only the log.
  EXPECT_THAT(Screen(), HasSubstr(c.Screen));
}

// No call is failed in NoBvdtRomMap; turning on UseBvdtRomMap is enough to stop the plan in this
// layout.
INSTANTIATE_TEST_SUITE_P(
    Stops, PlanningStopTest,
    testing::Values(StopCase{"RegionMapRefused", false, 0x17, false, "Get Intel region map failed", ""},
                    StopCase{"NoBvdtRomMap", false, 0, true, "Get BVDT ROM map filed",
                             "Error: Get BVDT ROM map failed\n"},
                    StopCase{"ModelCheckRefused", false, 0x1B, false, "Skip model check failed", ""},
                    StopCase{"EmbeddedRegionMapRefused", true, 0x17, false, "Get Intel region map failed", ""},
                    StopCase{"EmbeddedAnnouncementRefused", true, 0x1A, false,
                             "Call OEM ODM customize before flash failed", ""}),
    [](const testing::TestParamInfo<StopCase>& Info) { return std::string(Info.param.Name); });
}  // namespace

namespace {
// The GbE range belongs to no descriptor region.
void DropGbe(SIM_BIOS_PROFILE* Profile) {
  // Shifts the entries after index 1 down by one, dropping GbE, the second one LayOut adds. With
  // Desc, GbE, ME and BIOS (Count 4), the loop copies 2 to 1 and 3 to 2, leaving Desc, ME and
  // BIOS.
  SIM_BIOS_MAP* map = &Profile->CurrentRegions;
  for (UINT32 i = 1; i + 1 < map->Count; i++) {
    map->Entries[i] = map->Entries[i + 1];
  }
  map->Count--;
  // LayOut copied NewRegions before this edit ran, so it is copied again here.
  Profile->NewRegions = *map;
}

// 0x1000..0x2000 belongs to no region, so those blocks keep OldRom's bytes even though every block
// of NewImage changed.
TEST_F(PlanTest, RegionUpdateLeavesBlocksOutsideEveryRegionAlone) {
  StartPlan(DropGbe);
  ChangeAll();
  gOptions.Flags[OptionDesc] = 1;
  SetStatus_region();

  ASSERT_TRUE(FuncUpdate_via15h(NewImage.data() + kDescOffset, kDescSize));

  EXPECT_EQ(BlocksDifferingFrom(OldWith(kDescOffset, kDescSize)), std::vector<UINT32>{});
}

// The descriptor grows into block 4, where the GbE region starts: the
// block holds the end of one and the start of the other.
constexpr UINT32 kSharedDescSize = 0x1200;
// Descriptor 0x0000..0x1200 and GbE 0x1200..0x2000, so block 4 (0x1000..0x1400) holds 0x200 bytes
// of each.
constexpr UINT32 kSharedGbeOffset = 0x1200, kSharedGbeSize = 0x0E00;

void ShareBlockWithGbe(SIM_BIOS_PROFILE* Profile) {
  SIM_BIOS_MAP* map = &Profile->CurrentRegions;
  // Entry 0 is the descriptor and entry 1 is GbE, in the order LayOut adds them.
  map->Entries[0].Size = kSharedDescSize;
  map->Entries[1].Start = kSharedGbeOffset;
  map->Entries[1].Size = kSharedGbeSize;
  Profile->NewRegions = *map;
}

// Bytes between two regions belong to neither. A region image fills only
// its region of the staging image, so a block that holds gap bytes and
// bytes of the selected region is written with the gap read back: block 4
// starts in the gap and holds GbE's first bytes, block 3 holds the
// descriptor's end and the gap after it.
constexpr UINT32 kGapGbeOffset = 0x1200, kGapGbeSize = 0x0E00;
// GapBeforeGbe leaves 0x1000..0x1200 in no region. GapAfterDescriptor leaves 0x0E00..0x1000 in no
// region, inside block 3 (0x0C00..0x1000).
constexpr UINT32 kGapDescSize = 0x0E00;

void GapBeforeGbe(SIM_BIOS_PROFILE* Profile) {
  SIM_BIOS_MAP* map = &Profile->CurrentRegions;
  map->Entries[1].Start = kGapGbeOffset;
  map->Entries[1].Size = kGapGbeSize;
  Profile->NewRegions = *map;
}

void GapAfterDescriptor(SIM_BIOS_PROFILE* Profile) {
  Profile->CurrentRegions.Entries[0].Size = kGapDescSize;
  Profile->NewRegions = Profile->CurrentRegions;
}

// A layout, an image (whole ROM or the region alone), the region it selects and its span, and the
// log line that shows the other bytes being kept.
struct SharedBlockCase {
  const char* Name;
  void (*Layout)(SIM_BIOS_PROFILE*);
  bool WholeImage;  // the whole ROM's image, else the selected region's alone
  OPTION Select;
  UINT32 Offset, Size;  // the selected region
  const char* KeepLine;
};

class SharedBlockTest : public PlanTest, public testing::WithParamInterface<SharedBlockCase> {
 protected:
  // The case's layout with every block changed and its region selected.
  void SetUpCase() {
    StartPlan(GetParam().Layout);
    ChangeAll();
    gOptions.Flags[GetParam().Select] = 1;
    SetStatus_region();
  }
  // A whole image is passed from its start with kRomSize bytes, and a region image from its offset
  // with the region's size.
  BOOLEAN UpdateWithCaseImage() {
    const SharedBlockCase& test = GetParam();
    const UINT8* image = test.WholeImage ? NewImage.data() : NewImage.data() + test.Offset;
    return FuncUpdate_via15h(image, test.WholeImage ? kRomSize : test.Size);
  }
};

// The selected region is written from its first to its last byte and
// every other byte keeps its value, also those in a block the region
// shares with another region or with a gap.
TEST_P(SharedBlockTest, OnlyTheSelectedRegionChangesInASharedBlock) {
  const SharedBlockCase& test = GetParam();
  SetUpCase();

  ASSERT_TRUE(UpdateWithCaseImage());

  std::vector<UINT8> expected = OldRom;
  std::copy(NewImage.begin() + test.Offset, NewImage.begin() + test.Offset + test.Size,
            expected.begin() + test.Offset);
  // Compares byte for byte over the first 0x2000 bytes, which hold the descriptor, the gaps and
  // GbE in every layout.
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + kGbeOffset + kGbeSize, Rom.begin()));
  EXPECT_EQ(BlocksDifferingFrom(expected), std::vector<UINT32>{});
  EXPECT_THAT(EngineLog(), HasSubstr(test.KeepLine));
}

// The log gives absolute addresses, kBase plus the offset: offset 0x1200 appears as 0xfffe1200.
// Region 03h is GbE and 00h the descriptor, the types LayOut gives them.
INSTANTIATE_TEST_SUITE_P(
    Images, SharedBlockTest,
    testing::Values(SharedBlockCase{"DescriptorImage", ShareBlockWithGbe, false, OptionDesc, kDescOffset,
                                    kSharedDescSize,
                                    "Keep region 03h (0xfffe1200 size 0x200) in block 0xfffe1000"},
                    SharedBlockCase{"WholeImageDescriptor", ShareBlockWithGbe, true, OptionDesc, kDescOffset,
                                    kSharedDescSize,
                                    "Keep region 03h (0xfffe1200 size 0x200) in block 0xfffe1000"},
                    SharedBlockCase{"GbeImage", ShareBlockWithGbe, false, OptionGbe, kSharedGbeOffset,
                                    kSharedGbeSize,
                                    "Keep region 00h (0xfffe1000 size 0x200) in block 0xfffe1000"},
                    SharedBlockCase{"WholeImageGbe", ShareBlockWithGbe, true, OptionGbe, kSharedGbeOffset,
                                    kSharedGbeSize,
                                    "Keep region 00h (0xfffe1000 size 0x200) in block 0xfffe1000"},
                    SharedBlockCase{"RegionStartsInsideAGapBlock", GapBeforeGbe, false, OptionGbe, kGapGbeOffset,
                                    kGapGbeSize,
                                    "Keep bytes outside every region (0xfffe1000 size 0x200) in block 0xfffe1000"},
                    SharedBlockCase{"GapStartsInsideARegionBlock", GapAfterDescriptor, false, OptionDesc, kDescOffset,
                                    kGapDescSize,
                                    "Keep bytes outside every region (0xfffe0e00 size 0x200) in block 0xfffe0c00"}),
    [](const testing::TestParamInfo<SharedBlockCase>& Info) { return std::string(Info.param.Name); });

// A read of the shared block that fails stops the update before it writes.
TEST_P(SharedBlockTest, AFailedReadOfTheSharedBlockStopsBeforeTheFirstWrite) {
  SetUpCase();
  // Adds a fault on BIOS call 14h, which this test ties to the read of the shared block.
  ASSERT_TRUE(SimBiosFaultsAddStatus(&Bios->Faults, 0x14, 1, 0x01, 8));

  EXPECT_FALSE(UpdateWithCaseImage());

  EXPECT_EQ(Calls(0x15), 0u);
  // The whole part is compared, not block by block, since nothing at all may have been written.
  EXPECT_EQ(Rom, OldRom);
}
}  // namespace
