// The 42h write: one block staged and triggered with the [Others]
// attempts, every attempt in the debug log.
#include <gtest/gtest.h>

#include "driver/companion/ExtraData.h"
#include "driver/config/Settings.h"
#include "tests/driver/smi/TeluxHarness.h"

namespace pfattest {
namespace {

class ExtraData42h : public smitest::TeluxTest {
 protected:
  void SetUp() override {
    TeluxTest::SetUp();
    Ready();
    // Two retries with no delay give three attempts in all, without waiting.
    gSettings.Others.SMIErrorRetry = 2;
    gSettings.Others.SMIErrorRetryDelay = 0;
  }
  bool Logged(const std::string& Text) const { return DebugLog().find(Text) != std::string::npos; }
  const UINT8 kData[5] = {1, 2, 3, 4, 5};
};

TEST_F(ExtraData42h, RetriesUntilTheBiosTakesTheBlock) {
  // The first two attempts fail with status 0x30 and the third succeeds.
  Fail(0x42, 0x30, 1, 2);
  ASSERT_TRUE(FuncTelux_42h(0xEF, kData, sizeof(kData), 3));
  EXPECT_TRUE(Logged("===== 42h Input buffer (0x05) =====\r\n"));
  EXPECT_TRUE(Logged("Call TELUX failed. Error Code: 0x30, Retry Count: 01\r\n"
                     "Call TELUX failed. Error Code: 0x30, Retry Count: 02\r\n"
                     "Call TELUX success\r\n"))
      << DebugLog();
  std::vector<SIM_BIOS_LOG_ENTRY> entries = Entries(0x42);
  ASSERT_EQ(entries.size(), 3u);
  // The low word of ECX packs the last argument into CH and the first into CL: 3 and 0xEF give
  // 0x03EF.
  EXPECT_EQ(entries[2].In.Ecx & 0xFFFF, 0x03EFu);
  // EDI carries the length of the data.
  EXPECT_EQ(entries[2].In.Edi, sizeof(kData));
  const SIM_BIOS_STAGED& staged = entries[2].Staged[0];
  ASSERT_EQ(staged.KeptLength, sizeof(kData));
  EXPECT_TRUE(std::equal(kData, kData + sizeof(kData), Bios->Log.Bytes + staged.KeptOffset));
}

TEST_F(ExtraData42h, EveryAttemptFailingIsAFailedWrite) {
  // Every attempt fails: one call plus SMIErrorRetry 2 makes 3.
  Fail(0x42, 0x30);
  EXPECT_FALSE(FuncTelux_42h(0, kData, sizeof(kData), 0));
  EXPECT_EQ(Calls(0x42), 3u);
  EXPECT_TRUE(Logged("Call TELUX failed. Error Code: 0x30, Retry Count: 03\r\n"));
  EXPECT_TRUE(Logged("<=== Telux_42h (BIOS return not success)\r\n<=== FuncTelux_42h (TELUX 42h failed)\r\n"));
}

TEST_F(ExtraData42h, TheStatusOfTheLastAttemptIsKept) {
  Fail(0x42, 0x31);
  EXTRA_DATA_WRITE_RECORD record = {0, 0, sizeof(kData), kData};
  UINT8 status = 0;
  // The status out-parameter receives the BIOS status of the failed call.
  EXPECT_FALSE(Telux_42h(&record, &status));
  EXPECT_EQ(status, 0x31);
}

TEST_F(ExtraData42h, NoDataIsRefusedBeforeTheBiosIsCalled) {
  // A null buffer with a nonzero length is refused before any BIOS call.
  EXPECT_FALSE(FuncTelux_42h(0, nullptr, 4, 0));
  EXPECT_TRUE(Logged("<=== Telux_42h (Input buffer is NULL)\r\n"));
  EXPECT_EQ(Calls(0x42), 0u);
}

}  // namespace
}  // namespace pfattest
