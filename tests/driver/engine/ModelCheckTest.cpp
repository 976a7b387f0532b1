// The 1Bh exchange: image chunks (EC chunks first when the EC goes with
// the BIOS) until the BIOS allows, refuses or has seen them all.
#include <cstring>

#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/engine/BlockModelCheck.h"
#include "driver/smi/ReadWriteRom.h"
#include "tests/driver/engine/EngineFixture.h"

namespace {
using enginetest::BlockEngineTest;
using enginetest::kRomSize;
using testing::HasSubstr;

constexpr UINT32 kChunk = MODEL_CHECK_CHUNK_SIZE;
constexpr UINT32 kEcLength = 2 * kChunk;

struct ExchangeCase {
  const char* Name;
  std::vector<UINT8> Answers;  // one per call; the last one repeats
  bool WithEc;
  bool Allowed;
  UINT32 Calls;
};

class SkipModelCheckTest : public BlockEngineTest, public testing::WithParamInterface<ExchangeCase> {
 protected:
  std::vector<UINT8> Ec = std::vector<UINT8>(kEcLength);
};

TEST_P(SkipModelCheckTest, SendsChunksUntilTheBiosDecides) {
  const ExchangeCase& c = GetParam();
  StartPlatform();
  for (UINT32 i = 0; i < c.Answers.size(); i++) {
    if (c.Answers[i] != 0) {
      Fail(0x1B, c.Answers[i], i + 1, i + 1 == c.Answers.size() ? SIM_BIOS_FAULT_FOREVER : 1);
    }
  }
  for (UINT32 i = 0; i < kEcLength; i++) {
    Ec[i] = UINT8(i * 7 + 3);
  }
  if (c.WithEc) {
    gOptions.Flags[OptionEcb] = 1;
  }
  SetModelCheckEcImage(Ec.data(), kEcLength);

  EXPECT_EQ(SMI_SkipModelCheckVerify(NewImage.data(), kRomSize), c.Allowed);

  std::vector<SIM_BIOS_LOG_ENTRY> calls = Entries(0x1B);
  ASSERT_EQ(calls.size(), c.Calls);
  const UINT32 ecChunks = c.WithEc ? kEcLength / kChunk : 0;
  for (UINT32 i = 0; i < calls.size(); i++) {
    bool ec = i < ecChunks;
    UINT32 image = i - ecChunks;
    const UINT8* data = ec ? Ec.data() + i * kChunk : NewImage.data() + image * kChunk;
    EXPECT_EQ(calls[i].In.Ecx, kChunk) << i;
    // EC chunks carry their offset, image chunk j the address of block j.
    EXPECT_EQ(calls[i].In.Edi, ec ? i * kChunk : At(image)) << i;
    ASSERT_EQ(calls[i].StagedCount, 1u) << i;
    EXPECT_EQ(std::memcmp(SimBiosLogStagedBytes(&Bios->Log, &calls[i].Staged[0]), data, kChunk), 0) << i;
  }
  if (!c.Allowed) {
    EXPECT_THAT(EngineLog(), HasSubstr("<=== SMI_SkipModelCheckVerify (BIOS not allow to skip model check)"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SkipModelCheckTest,
    testing::Values(ExchangeCase{"AllowedAtOnce", {0}, false, true, 1},
                    ExchangeCase{"AllowedAtThirdChunk", {0x28, 0x28, 0}, false, true, 3},
                    ExchangeCase{"NotSupportedCountsAsAllowed", {0xEF}, false, true, 1},
                    ExchangeCase{"Refused", {0x28, 0x27}, false, false, 2},
                    ExchangeCase{"AsksForMoreAfterTheLastChunk", {0x28}, false, false, kRomSize / kChunk},
                    ExchangeCase{"EcChunksFirst", {0x28, 0x28, 0}, true, true, 3}),
    [](const testing::TestParamInfo<ExchangeCase>& Info) { return std::string(Info.param.Name); });

// 28h is the BIOS asking for the next chunk: the chunk is not sent again
// and no retry delay is spent on it.
TEST_F(BlockEngineTest, NextChunkAnswerIsNotRetried) {
  StartPlatform();
  gSettings.Others.SMIErrorRetry = 5;  // the configuration's defaults
  gSettings.Others.SMIErrorRetryDelay = 100;
  Fail(0x1B, 0x28, 1, 1);
  const UINT64 before = Env.Clock().Microseconds();
  EXPECT_TRUE(SMI_SkipModelCheckVerify(NewImage.data(), kRomSize));
  EXPECT_LT(Env.Clock().Microseconds() - before, 50u * 1000u);
  std::vector<SIM_BIOS_LOG_ENTRY> calls = Entries(0x1B);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].In.Edi, At(0));
  EXPECT_EQ(calls[1].In.Edi, At(1));
}

}  // namespace
