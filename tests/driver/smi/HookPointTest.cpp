// AP hook points: the name in the debug log, the number the BIOS gets,
// and the key waits' announcement once the transport is up.
#include "driver/config/Settings.h"
#include "driver/core/HookPoint.h"
#include "driver/smi/Transport.h"
#include "sim/bios/handlers/StandardHandlers.h"
#include "tests/driver/smi/TeluxHarness.h"

namespace {
using smitest::TeluxTest;
using testing::HasSubstr;

// One hook point: the number passed to SMI_ApHookPoint and the name line expected in the debug
// log.
struct HookCase {
  UINT32 Number;
  const char* Line;
};

// Ready runs before each case, so every hook call finds the transport initialised and its buffers
// allocated.
class TeluxHookPointTest : public TeluxTest, public testing::WithParamInterface<HookCase> {
 protected:
  void SetUp() override {
    TeluxTest::SetUp();
    Ready();
  }
};

// The hook number must reach the BIOS in ECX of exactly one 1Fh call. Its name line comes between
// the wrapper's entry trace and the 1Fh trace.
TEST_P(TeluxHookPointTest, NamesNumberAndPassesIt) {
  const HookCase& c = GetParam();

  EXPECT_TRUE(SMI_ApHookPoint(c.Number));

  std::vector<SIM_BIOS_LOG_ENTRY> entries = Entries(0x1F);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].In.Ecx, c.Number);
  EXPECT_EQ(DebugLog(), std::string("===> SMI_ApHookPoint\r\n") + c.Line +
                            "===> Telux_1Fh\r\nCall TELUX success\r\n<=== Telux_1Fh\r\n<=== SMI_ApHookPoint\r\n");
}

INSTANTIATE_TEST_SUITE_P(Numbers, TeluxHookPointTest,
                         testing::Values(HookCase{0, " (00) [AP Terminate]\r\n"}, HookCase{1, " (01) [AP Launch]\r\n"},
                                         HookCase{4, " (04) [Start Write EC]\r\n"},
                                         HookCase{6, " (06) [After Dialog]\r\n"},
                                         HookCase{7, " (07) [Reserved]\r\n"}, HookCase{9, " (09) [Reserved]\r\n"}));

TEST_F(TeluxTest, RefusedHookPointFails) {
  Ready();
  // A retry count of 0 allows one attempt. 0xEF from 1Fh then fails both the 1Fh wrapper and
  // SMI_ApHookPoint.
  gSettings.Others.SMIErrorRetry = 0;
  Fail(0x1F, 0xEF);

  EXPECT_FALSE(SMI_ApHookPoint(3));

  EXPECT_THAT(DebugLog(), HasSubstr("<=== Telux_1Fh (BIOS return not success)\r\n<=== SMI_ApHookPoint (TELUX Fail)\r\n"));
  EXPECT_EQ(Screen(), "");  // 1Fh does not display
}

// Before Ready the announcement sends no SMI. After it, only the two later announcements are
// recorded, as numbers 5 and 6.
TEST_F(TeluxTest, KeyWaitAnnouncesOnlyOnceTransportIsUp) {
  AnnounceHookPoint(AP_HOOK_BEFORE_DIALOG);
  EXPECT_EQ(Env.Machine().SmisHandled(), 0u);

  Ready();
  AnnounceHookPoint(AP_HOOK_BEFORE_DIALOG);
  AnnounceHookPoint(AP_HOOK_AFTER_DIALOG);

  UINT32 numbers[4] = {};
  ASSERT_EQ(SimBiosHookPoints(Bios.get(), numbers, 4), 2u);
  EXPECT_EQ(numbers[0], 5u);
  EXPECT_EQ(numbers[1], 6u);
}

}  // namespace
