// The -e command: a range of a file written block by block to a fixed
// address, whatever the block table reserves.
#include "driver/cmdline/Options.h"
#include "driver/engine/Plan.h"
#include "driver/flows/Completion.h"
#include "driver/smi/Transport.h"
#include "tests/driver/engine/PlanFixture.h"

namespace {
using plantest::PlanTest;
using testing::HasSubstr;
using namespace plantest;

class CommandETest : public PlanTest {
 protected:
  // Turns on the fixed-range option with the file offset, size and target address to write.
  void Give(UINT32 Offset, UINT32 Size, UINT32 Address) {
    gOptions.Flags[OptionFixedRange] = 1;
    gOptions.RangeOffset = Offset;
    gOptions.RangeSize = Size;
    gOptions.RangeAddress = Address;
  }
  static std::vector<UINT8> File(UINT32 Size) {
    std::vector<UINT8> file(Size);
    for (UINT32 i = 0; i < Size; i++) {
      file[i] = UINT8(i * 7 + 0x11);
    }
    return file;
  }
  // OldRom with Length bytes of Data at ROM offset At.
  std::vector<UINT8> OldWithBytes(UINT32 At, const UINT8* Data, UINT32 Length) const {
    std::vector<UINT8> expected = OldRom;
    std::copy(Data, Data + Length, expected.begin() + At);
    return expected;
  }
};

// Offset 0 and size 0 take the whole 64 KiB file. It lands at 0xFFFF0000 as 0x10000 / 0x400 = 64
// writes, the last at the top block.
TEST_F(CommandETest, WholeFileAtTheTopOfTheRom) {
  StartPlan();
  std::vector<UINT8> file = File(0x10000);
  Give(0, 0, 0u - 0x10000);

  ASSERT_TRUE(IsValidCommand_e(file.data(), UINT32(file.size())));

  EXPECT_EQ(Calls(0x15), 0x10000 / kBlock);
  EXPECT_EQ(BlocksDifferingFrom(OldWithBytes(kRomSize - 0x10000, file.data(), 0x10000)), std::vector<UINT32>{});
  EXPECT_EQ(Entries(0x15).back().In.Edi, 0u - kBlock);
  EXPECT_EQ(HookPoints(), std::vector<UINT32>{AP_HOOK_START_WRITE_ROM});
  EXPECT_THAT(Screen(), HasSubstr("Command -e updating\n"));
  EXPECT_THAT(Screen(), HasSubstr("0....10....20....30....40....50....60....70....80....90...."));
  EXPECT_THAT(EngineLog(), HasSubstr(" Start Address 0xFFFF0000\r\n End Address 0xFFFFFFFF\r\n"));
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_PARTIAL);
  EXPECT_EQ(gCompletion.PendingAction, COMPLETION_ACTION_NOTHING);
}

// The 0x800 bytes from file offset 0x400 fill two blocks at the protected offset: reserved blocks
// are written here. With the r option, the pending action becomes a reboot.
TEST_F(CommandETest, RangeWritesReservedBlocksAndNothingElse) {
  StartPlan();
  std::vector<UINT8> file = File(0x10000);
  Give(0x400, 0x800, kBase + kProtectedOffset);
  gOptions.Flags[OptionR] = 1;

  ASSERT_TRUE(IsValidCommand_e(file.data(), UINT32(file.size())));

  EXPECT_EQ(BlocksDifferingFrom(OldWithBytes(kProtectedOffset, file.data() + 0x400, 0x800)), std::vector<UINT32>{});
  EXPECT_EQ(Calls(0x15), 2u);
  EXPECT_EQ(gCompletion.PendingAction, COMPLETION_ACTION_REBOOT);
}

// Offset 0xFE00 with size 0 leaves 0x200 bytes of file. The rest of that block is filled with 0xFF
// instead of being read beyond the file.
TEST_F(CommandETest, LastBlockPastTheFileIsFilledNotRead) {
  StartPlan();
  std::vector<UINT8> file = File(0x10000);
  Give(0xFE00, 0, kBase + 0x4000);

  ASSERT_TRUE(IsValidCommand_e(file.data(), UINT32(file.size())));

  std::vector<UINT8> block = RomBlock(0x4000 / kBlock);
  EXPECT_TRUE(std::equal(file.end() - 0x200, file.end(), block.begin()));
  EXPECT_EQ(std::vector<UINT8>(block.begin() + 0x200, block.end()), std::vector<UINT8>(kBlock - 0x200, 0xFF));
}

struct BadCase {
  const char* Name;
  UINT32 FileSize, Offset, Size, Address;
  const char* Screen;
};

class CommandEErrorTest : public CommandETest, public testing::WithParamInterface<BadCase> {};

// Each bad argument is refused with its own screen text, before any hook point or write.
TEST_P(CommandEErrorTest, RefusedWithItsText) {
  const BadCase& c = GetParam();
  StartPlan();
  std::vector<UINT8> file = File(c.FileSize);
  Give(c.Offset, c.Size, c.Address);

  EXPECT_FALSE(IsValidCommand_e(file.data(), c.FileSize));

  EXPECT_THAT(Screen(), HasSubstr(c.Screen));
  EXPECT_THAT(EngineLog(), HasSubstr("IsValidCommand_e() |fail|\r\n"));
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_EQ(HookPoints(), std::vector<UINT32>{});
}

// Offset plus size 0x8000 + 0x8001 = 0x10001 exceeds the 0x10000 file. The top case fails because
// 0xFFFF8000 + 0x10000 exceeds 4 GiB.
INSTANTIATE_TEST_SUITE_P(
    Checks, CommandEErrorTest,
    testing::Values(
        BadCase{"AddressZero", 0x10000, 0, 0, 0, "Error: Bad argument. Update Address is 0.\n"},
        BadCase{"AddressBelowRom", 0x10000, 0, 0, kBase - 1,
                "Error: Bad argument. Update Address must higher than 0xfffe0000.\n"},
        BadCase{"OffsetPastFile", 0x10000, 0x10001, 0, kBase,
                "Error: File offest 0x10001 is bigger than file size 0x10000.\n"},
        BadCase{"RangePastFile", 0x10000, 0x8000, 0x8001, kBase,
                "Error: File offest + size 0x10001 is bigger than file size 0x10000.\n"},
        BadCase{"FileNotSectorAligned", 0x18000, 0, 0, kBase, "Error: File size msut be sector size alignment.\n"},
        BadCase{"RangePastFourGigabytes", 0x10000, 0, 0, 0u - 0x8000,
                "Error: Bad argument. Update range runs past 4 GiB.\n"}),
    [](const testing::TestParamInfo<BadCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
