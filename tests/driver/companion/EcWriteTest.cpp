// 20h: the EC image written whole or block by block, the protect mask and
// -ec_crisis, the action byte of the last block, a failed block, the
// refused block plans, and the embedded-image flow's EC update.
#include <cstring>

#include "base/MemoryAllocation.h"
#include "driver/cmdline/Options.h"
#include "driver/companion/EcUpdate.h"
#include "driver/config/Settings.h"
#include "driver/core/Payloads.h"
#include "driver/core/Resources.h"
#include "driver/flows/Completion.h"
#include "driver/policy/CommonFlash.h"
#include "driver/smi/Transport.h"
#include "tests/driver/companion/EcFixture.h"

namespace {
using ectest::EcTest;
using ectest::EcWrite;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// The 128K part is cut into two 64K blocks or four 32K blocks in these tests.
constexpr UINT32 kPart = 0x20000;
constexpr UINT32 k64K = 0x10000;
constexpr UINT32 k32K = 0x8000;

TEST_F(EcTest, TwoBlocksOf64KWithTheActionByteOnTheSecond) {
  Start(ectest::MakeAcer);
  ArmAction(COMPLETION_ACTION_SHUTDOWN);
  const std::vector<UINT8> image = Pattern(kPart, 1);
  PutImage(image);

  // FALSE writes block by block, here two 64K blocks with the default block size; WriteEc(TRUE)
  // sends the whole image as one block.
  EXPECT_TRUE(WriteEc(FALSE));

  // Only the last block carries the action byte: shutdown becomes 5 in CL of block 1, and block 0
  // gets 0.
  EXPECT_THAT(Writes(), ElementsAre(EcWrite{0, 0, k64K}, EcWrite{1, 5, k64K}));
  EXPECT_EQ(EcPart(), image);
  EXPECT_EQ(HookPoints(), std::vector<UINT32>{AP_HOOK_START_WRITE_EC});
  // A 1Fh call comes before the two 20h writes.
  EXPECT_EQ(CallOrder(), (std::vector<UINT8>{0x1F, 0x20, 0x20}));
  EXPECT_EQ(Env.Screen().RawTranscript(), "\r\n                           Start EC Update"
                                          "\r                           Updating EC complete.\r\n");
  EXPECT_THAT(EcLog(), HasSubstr("===== EC Data (1)=====\r\n"));
  // The action line is logged just before the second block's data dump.
  EXPECT_THAT(EcLog(), HasSubstr("Set 20h |Actn| 5\r\n===== EC Data (1)=====\r\n"));
  EXPECT_THAT(EcLog(), HasSubstr(" Size 10000\r\n Action  5\r\n"));
}

struct ActionCase {
  const char* Name;
  bool Acer;
  UINT8 Action20h;
  bool TakenOver;
  UINT8 Completion;
  UINT32 Expected;
};

class EcActionByteTest : public EcTest, public testing::WithParamInterface<ActionCase> {};

TEST_P(EcActionByteTest, SingleBlockCarriesTheDerivedAction) {
  const ActionCase& c = GetParam();
  Start(c.Acer ? ectest::MakeAcer : nullptr);
  ArmAction(c.Completion);
  gSettings.UpdateEC.Action_20h = c.Action20h;
  gCommonFlash.TakenOver = c.TakenOver ? TRUE : FALSE;
  const std::vector<UINT8> image = Pattern(0x18000, 2);
  PutImage(image);

  EXPECT_TRUE(WriteEc(TRUE));

  // A single 0x18000-byte write; the part stays 128K, so only its first 0x18000 bytes are compared
  // with the image.
  EXPECT_THAT(Writes(), ElementsAre(EcWrite{0, c.Expected, 0x18000}));
  const std::vector<UINT8> part = EcPart();
  ASSERT_EQ(part.size(), kPart);
  EXPECT_EQ(std::vector<UINT8>(part.begin(), part.begin() + 0x18000), image);
  // The single-block write reports no hook point.
  EXPECT_EQ(HookPoints(), std::vector<UINT32>{});
}

// The action reaches the BIOS only with an Acer platform, Action_20h on and TakenOver set:
// shutdown as 5, reboot as 1, nothing as 0. Dropping any one condition gives 0.
INSTANTIATE_TEST_SUITE_P(
    Conditions, EcActionByteTest,
    testing::Values(ActionCase{"AcerShutdown", true, 1, true, COMPLETION_ACTION_SHUTDOWN, 5},
                    ActionCase{"AcerReboot", true, 1, true, COMPLETION_ACTION_REBOOT, 1},
                    ActionCase{"AcerNothing", true, 1, true, COMPLETION_ACTION_NOTHING, 0},
                    ActionCase{"OtherVendor", false, 1, true, COMPLETION_ACTION_SHUTDOWN, 0},
                    ActionCase{"Action20hOff", true, 0, true, COMPLETION_ACTION_SHUTDOWN, 0},
                    ActionCase{"NoCommonFlashAnswer", true, 1, false, COMPLETION_ACTION_REBOOT, 0}),
    [](const testing::TestParamInfo<ActionCase>& Info) { return std::string(Info.param.Name); });

struct MaskCase {
  const char* Name;
  UINT8 BlockSizeK;
  UINT8 Enable;
  UINT8 BitCount;
  UINT8 Mask0;
  bool Crisis;
  std::vector<EcWrite> Expected;
};

class EcProtectMaskTest : public EcTest, public testing::WithParamInterface<MaskCase> {};

TEST_P(EcProtectMaskTest, SkipsMaskedBlocksAndMarksTheLastWritten) {
  const MaskCase& c = GetParam();
  Start(ectest::MakeAcer);
  ArmAction(COMPLETION_ACTION_REBOOT);
  gSettings.UpdateEC.EC_BlockSize = c.BlockSizeK;
  gSettings.UpdateEC.EnableECProtectMask = c.Enable;
  gSettings.UpdateEC.ProtectMaskBitCount = c.BitCount;
  gSettings.UpdateEC.MaskByte[0] = c.Mask0;
  gOptions.Flags[OptionEcCrisis] = c.Crisis ? 1 : 0;
  const std::vector<UINT8> image = Pattern(kPart, 3);
  PutImage(image);

  EXPECT_TRUE(WriteEc(FALSE));

  EXPECT_EQ(Writes(), c.Expected);
  // Written blocks hold the image; skipped ones stay erased. Without a
  // write the BIOS never set the part up.
  std::vector<UINT8> expected(c.Expected.empty() ? 0 : kPart, 0xFF);
  for (const EcWrite& write : c.Expected) {
    // Block number times length gives the offset, which holds because all writes in a case share
    // one length.
    UINT32 at = write.Block * write.Length;
    std::copy(image.begin() + at, image.begin() + at + write.Length, expected.begin() + at);
  }
  EXPECT_EQ(EcPart(), expected);
}

// With EnableECProtectMask set, bit n of MaskByte[0] protects block n, counting only the first
// ProtectMaskBitCount bits. E.g. 0x0A over four 32K blocks skips blocks 1 and 3, so block 2, the
// last written, carries action 1. With -ec_crisis and mask 0x01, only block 0 is written.
INSTANTIATE_TEST_SUITE_P(
    Masks, EcProtectMaskTest,
    testing::Values(MaskCase{"NoMask", 64, 0, 2, 0x01, false, {{0, 0, k64K}, {1, 1, k64K}}},
                    MaskCase{"FirstBlockProtected", 64, 1, 2, 0x01, false, {{1, 1, k64K}}},
                    MaskCase{"CrisisWritesOnlyTheMarkedBlock", 64, 1, 2, 0x01, true, {{0, 1, k64K}}},
                    MaskCase{"BitsBeyondTheCountAreWritten", 64, 1, 1, 0x03, false, {{1, 1, k64K}}},
                    MaskCase{"LastWrittenIsNotTheLastBlock", 32, 1, 8, 0x0A, false,
                             {{0, 0, k32K}, {2, 1, k32K}}},
                    MaskCase{"EveryBlockProtected", 64, 1, 2, 0x03, false, {}}),
    [](const testing::TestParamInfo<MaskCase>& Info) { return std::string(Info.param.Name); });

TEST_F(EcTest, FailedBlockStopsTheUpdateThere) {
  Start();
  gSettings.UpdateEC.EC_BlockSize = 32;
  // As the expected writes show, the second 20h call is the failing one: it is logged, but its
  // data never reaches the part.
  Fail(0x20, 0x25, 2);
  const std::vector<UINT8> image = Pattern(kPart, 4);
  PutImage(image);

  EXPECT_FALSE(WriteEc(FALSE));

  EXPECT_THAT(Writes(), ElementsAre(EcWrite{0, 0, k32K}, EcWrite{1, 0, k32K}));
  std::vector<UINT8> expected(kPart, 0xFF);
  // Only block 0 lands; the rest of the part stays at 0xFF.
  std::copy(image.begin(), image.begin() + k32K, expected.begin());
  EXPECT_EQ(EcPart(), expected);
  EXPECT_THAT(EcLog(), HasSubstr("<=== Telux_20h (BIOS return not success)\r\n<=== SMI_WriteEc (TELUX 20h failed)\r\n"
                                 "<=== WriteEcBlockByBlock (Write EC failed)\r\n<=== WriteEc (Write EC failed)\r\n"));
  EXPECT_THAT(Screen(), HasSubstr("Start EC Update"));
  EXPECT_THAT(Screen(), Not(HasSubstr("complete")));
}

TEST_F(EcTest, LastBlockCarriesWhatTheBufferHoldsPastTheImage) {
  Start();
  const std::vector<UINT8> earlier = Pattern(kPart, 5);
  const std::vector<UINT8> image = Pattern(0x18000, 6);
  PutImage(earlier);
  PutImage(image);

  EXPECT_TRUE(WriteEc(FALSE));

  // The 0x18000-byte image still goes out as two full 64K blocks, so the last one carries bytes
  // 0x18000 to 0x1FFFF of the earlier image still in the buffer.
  EXPECT_THAT(Writes(), ElementsAre(EcWrite{0, 0, k64K}, EcWrite{1, 0, k64K}));
  std::vector<UINT8> expected = image;
  expected.insert(expected.end(), earlier.begin() + 0x18000, earlier.end());
  EXPECT_EQ(EcPart(), expected);
}

struct PlanCase {
  const char* Name;
  UINT8 BlockSizeK;
  UINT32 ImageSize;
  const char* Screen;
  const char* Reason;
};

class EcBlockPlanTest : public EcTest, public testing::WithParamInterface<PlanCase> {};

TEST_P(EcBlockPlanTest, RefusesBeforeTheBiosHearsOfIt) {
  const PlanCase& c = GetParam();
  Start();
  gSettings.UpdateEC.EC_BlockSize = c.BlockSizeK;
  PutImage(Pattern(c.ImageSize, 7));

  EXPECT_FALSE(WriteEc(FALSE));

  // No BIOS call of any kind, not even 1Fh.
  EXPECT_EQ(CallOrder(), std::vector<UINT8>{});
  EXPECT_EQ(Screen(), c.Screen);
  EXPECT_THAT(EcLog(), HasSubstr(std::string("<=== BuildEcBlockPlan (") + c.Reason +
                                 ")\r\n<=== WriteEcBlockByBlock (EC block plan refused)\r\n"));
}

// 0x40001 bytes in 1K blocks need 257 blocks, over 255. 0x1F0000 bytes in 192K (0x30000) blocks
// need 11 blocks ending at 0x210000, past the 0x200000 buffer.
INSTANTIATE_TEST_SUITE_P(
    Plans, EcBlockPlanTest,
    testing::Values(PlanCase{"BlockSizeZero", 0, kPart,
                             "Error: [UpdateEC] EC_BlockSize is 0: the EC image cannot be cut into blocks.\n",
                             "EC block size is 0"},
                    PlanCase{"MoreThan255Blocks", 1, 0x40001,
                             "Error: The EC image needs 257 blocks of 1K; at most 255 are allowed.\n",
                             "Too many EC blocks"},
                    PlanCase{"LastBlockPastTheBuffer", 192, 0x1F0000,
                             "Error: EC blocks of 192K reach past the end of the 2048K EC image buffer.\n",
                             "EC block past buffer end"}),
    [](const testing::TestParamInfo<PlanCase>& Info) { return std::string(Info.param.Name); });

// Exactly EC_IMAGE_BUFFER_SIZE bytes are accepted and one more is refused; once the buffer pointer
// is null, even 16 bytes are refused.
TEST_F(EcTest, ImageBufferRefusesWhatItCannotHold) {
  std::vector<UINT8> big(EC_IMAGE_BUFFER_SIZE + 1, 0x11);
  EXPECT_FALSE(SetEcImage(big.data(), UINT32(big.size())));
  EXPECT_TRUE(SetEcImage(big.data(), EC_IMAGE_BUFFER_SIZE));
  EXPECT_EQ(gEcUpdate.ImageLength, UINT32(EC_IMAGE_BUFFER_SIZE));
  FreePool(gWorkBuffers.EcImage);
  gWorkBuffers.EcImage = nullptr;
  EXPECT_FALSE(SetEcImage(big.data(), 16));
}

TEST_F(EcTest, NothingToWriteWithoutAnImage) {
  Start();
  EXPECT_FALSE(WriteEc(TRUE));
  EXPECT_EQ(Calls(0x20), 0u);
  EXPECT_THAT(EcLog(), HasSubstr("<=== WriteEc (No EC image)\r\n"));
}

// The embedded-image flow's update: the EC container decides whether there
// is one, Progress_Bar how it is written.
class EcEmbeddedUpdateTest : public EcTest {
 protected:
  // Builds a zeroed header tagged as EC, stores the image length in host byte order as both area
  // and data length, and appends the image. The slot points into Container, so Container must not
  // grow while the slot is used.
  void CarryEc(const std::vector<UINT8>& Image) {
    Container.assign(PAYLOAD_HEADER_LENGTH, 0);
    AssemblePayloadTag(PayloadTagEcImage, Container.data());
    UINT32 length = UINT32(Image.size());
    std::memcpy(&Container[PAYLOAD_AREA_LENGTH_OFFSET], &length, 4);
    std::memcpy(&Container[PAYLOAD_DATA_LENGTH_OFFSET], &length, 4);
    Container.insert(Container.end(), Image.begin(), Image.end());
    gPayloads.Slots[PayloadSlotEcImage] = Container.data();
  }
  std::vector<UINT8> Container;
};

TEST_F(EcEmbeddedUpdateTest, WithoutAnEcContainerNothingIsWritten) {
  Start();
  EXPECT_TRUE(UefiUpdateEc());
  EXPECT_EQ(CallOrder(), std::vector<UINT8>{});
  EXPECT_THAT(EcLog(), HasSubstr("<=== UefiUpdateEc (No EC)\r\n"));
}

TEST_F(EcEmbeddedUpdateTest, ProgressBarChoosesTheWriteMode) {
  struct Case {
    UINT8 ProgressBar;
    std::vector<EcWrite> Writes;
    const char* Line;
  } cases[] = {
      {1, {{0, 0, k64K}, {1, 0, k64K}}, " Update EC block by block\r\n"},
      {0, {{0, 0, kPart}}, " Update EC in single block\r\n"},
  };
  // Progress_Bar 1 writes two 64K blocks, and 0 writes the 128K part in one call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    // Run before Start so the second case does not begin with the EC update state the first case
    // left.
    ResetEcUpdate();
    Start();
    const std::vector<UINT8> image = Pattern(kPart, c.ProgressBar);
    CarryEc(image);
    PutImage(image);
    gSettings.UpdateEC.Progress_Bar = c.ProgressBar;

    EXPECT_TRUE(UefiUpdateEc());

    EXPECT_EQ(Writes(), c.Writes);
    EXPECT_EQ(EcPart(), image);
    EXPECT_THAT(EcLog(), HasSubstr(c.Line));
    EXPECT_THAT(EcLog(), HasSubstr("<=== UefiUpdateEc\r\n"));
  }
}

TEST_F(EcEmbeddedUpdateTest, FailedWriteNamesTheMode) {
  Start();
  Fail(0x20, 0x25);
  CarryEc(Pattern(kPart, 8));
  PutImage(Pattern(kPart, 8));
  gSettings.UpdateEC.Progress_Bar = 0;

  EXPECT_FALSE(UefiUpdateEc());

  // With Progress_Bar 0 the failing single-block write is named in the exit line.
  EXPECT_THAT(EcLog(), HasSubstr("<=== UefiUpdateEc (Update EC in single block failed)\r\n"));
}

}  // namespace
