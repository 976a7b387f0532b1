// The completion request: what the BIOS receives from EndProgram, how the
// configuration and the options decide the pending action, the override,
// and the 16h exchange itself.
#include <tuple>

#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/flows/Completion.h"
#include "driver/flows/Flows.h"
#include "driver/policy/CommonFlash.h"
#include "driver/smi/Transport.h"
#include "sim/bios/handlers/Completion.h"
#include "sim/bios/handlers/StandardHandlers.h"
#include "tests/driver/smi/TeluxHarness.h"

namespace {
using smitest::TeluxTest;
using testing::ElementsAre;
using testing::HasSubstr;

// (sub-code, action, status) as the BIOS accepted it.
using Request = std::tuple<int, int, int>;

// Retries and their delay are zeroed so a refused request costs one call, unless a test raises
// them.
class CompletionTest : public smitest::TeluxTest {
 protected:
  void SetUp() override {
    TeluxTest::SetUp();
    gSettings.Others.SMIErrorRetry = 0;
    gSettings.Others.SMIErrorRetryDelay = 0;
    Ready();
  }

  // Reads back up to 16 completion records the simulated BIOS accepted, trimmed to the count it
  // reports, as (sub-code, action, status) tuples.
  std::vector<Request> Requests() const {
    std::vector<SIM_BIOS_COMPLETION> records(16);
    records.resize(SimBiosCompletions(Bios.get(), records.data(), UINT32(records.size())));
    std::vector<Request> requests;
    for (const SIM_BIOS_COMPLETION& r : records) {
      requests.emplace_back(r.SubCode, r.Action, r.Status);
    }
    return requests;
  }

  static void SetOptions(bool R, bool S, bool N) {
    gOptions.Flags[OptionR] = R;
    gOptions.Flags[OptionS] = S;
    gOptions.Flags[OptionN] = N;
  }
};

// With no status set, EndProgram first announces the terminate hook point through 1Fh, then sends
// 16h with action 0 and status 0, in that order.
TEST_F(CompletionTest, EndProgramWithoutUpdateAnnouncesTerminateThenSendsNothingTerminated) {
  EXPECT_TRUE(EndProgram());

  UINT32 hooks[4] = {};
  ASSERT_EQ(SimBiosHookPoints(Bios.get(), hooks, 4), 1u);
  EXPECT_EQ(hooks[0], UINT32(AP_HOOK_TERMINATE));
  EXPECT_THAT(Requests(), ElementsAre(Request{0, 0, 0}));
  EXPECT_EQ(DebugLog(),
            "===> SMI_ApHookPoint\r\n (00) [AP Terminate]\r\n===> Telux_1Fh\r\nCall TELUX success\r\n"
            "<=== Telux_1Fh\r\n<=== SMI_ApHookPoint\r\n"
            "===> Telux_16h\r\n 16h Input Data:\r\n Complete Action 0x00 (Do Nothing)\r\n"
            " Complete Status 0x00 (AP Terminated)\r\nCall TELUX success\r\n<=== Telux_16h\r\n");
}

// A flow that failed before the transport came up leaves no port to call.
TEST_F(TeluxTest, EndProgramBeforeTransportSendsNothing) {
  // This fixture never readies the transport, so EndProgram returns false and no SMI is raised.
  EXPECT_FALSE(EndProgram());

  EXPECT_EQ(Env.Machine().SmisHandled(), 0u);
  EXPECT_THAT(DebugLog(), HasSubstr("<=== Telux_16h (TELUX not initialized)\r\n"));
}

TEST_F(CompletionTest, BiosReadsSignedBlockWithStatusAndActionInRegisters) {
  SetStatus_16h(COMPLETION_ACTION_SHUTDOWN, COMPLETION_STATUS_PARTIAL);
  EXPECT_TRUE(EndProgram());

  std::vector<SIM_BIOS_LOG_ENTRY> entries = Entries(0x16);
  ASSERT_EQ(entries.size(), 1u);
  // Shutdown is action 1, so ECX is 0x0001.
  EXPECT_EQ(entries[0].In.Ecx, 0x0001u);  // CH sub-code 0, CL action
  ASSERT_EQ(entries[0].StagedCount, 1u);
  const UINT8* block = SimBiosLogStagedBytes(&Bios->Log, &entries[0].Staged[0]);
  // The staged block is 13 bytes: an eight-byte signature, a 32-bit value 13 equal to the block's
  // own length, then status 2 (partial).
  EXPECT_EQ(std::string(block, block + 13), std::string("$FINISHI\x0d\x00\x00\x00\x02", 13));
}

TEST_F(CompletionTest, DebugLinesNameUndefinedCodes) {
  // Action 5 and status 9 have no names and are logged as Undefined, yet the request is still sent
  // and result is set to 0.
  COMPLETION_REQUEST request = {0, 5, 9};
  UINT8 result = 0xAA;
  EXPECT_TRUE(Telux_16h(&request, &result));
  EXPECT_EQ(result, 0);
  EXPECT_THAT(DebugLog(), HasSubstr(" Complete Action 0x05 (Undefined)\r\n Complete Status 0x09 (Undefined)\r\n"));
}

// Configured is [FlashComplete] Action; R, S and N are the -r, -s and -n options; Argument is the
// action passed to SetStatus_16h.
struct PrecedenceCase {
  const char* Name;
  UINT32 Configured;  // [FlashComplete] Action
  bool R, S, N;
  UINT8 Argument;
  UINT8 Expected;
  const char* Lines;  // the option lines in the debug log
};

class CompletionPrecedenceTest : public CompletionTest, public testing::WithParamInterface<PrecedenceCase> {};

TEST_P(CompletionPrecedenceTest, PendingActionFollowsConfigurationOptionsThenArgument) {
  const PrecedenceCase& c = GetParam();
  gSettings.FlashComplete.Action = c.Configured;
  SetOptions(c.R, c.S, c.N);

  // Called twice so the second status, partial, replaces the first; the action is settled the same
  // way both times.
  SetStatus_16h(c.Argument, COMPLETION_STATUS_ENTIRE);
  SetStatus_16h(c.Argument, COMPLETION_STATUS_PARTIAL);
  EXPECT_TRUE(EndProgram());

  EXPECT_EQ(GetPendingAction_16h(), c.Expected);
  EXPECT_THAT(Requests(), ElementsAre(Request{0, c.Expected, COMPLETION_STATUS_PARTIAL}));
  EXPECT_THAT(DebugLog(), HasSubstr(c.Lines));
}

// Traced: configured 2 stays reboot (2); -n turns it into nothing (0); -s beats -r and gives
// shutdown (1); -n beats both; -r over configured 0 gives 2; an explicit shutdown argument beats
// -n and gives 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionPrecedenceTest,
    testing::Values(
        PrecedenceCase{"RebootConfigured", 2, false, false, false, COMPLETION_UNCHANGED, 2, "Set 16h Complete (2)\r\n"},
        PrecedenceCase{"NWinsOverConfiguredReboot", 2, false, false, true, COMPLETION_UNCHANGED, 0,
                       "Set 16h -n\r\nSet 16h Complete (2)\r\n"},
        PrecedenceCase{"SWinsOverR", 0, true, true, false, COMPLETION_UNCHANGED, 1,
                       "Set 16h -r\r\nSet 16h -s\r\nSet 16h Complete (2)\r\n"},
        PrecedenceCase{"NWinsOverSAndR", 1, true, true, true, COMPLETION_UNCHANGED, 0,
                       "Set 16h -r\r\nSet 16h -s\r\nSet 16h -n\r\n"},
        PrecedenceCase{"ROverConfiguredNothing", 0, true, false, false, COMPLETION_UNCHANGED, 2, "Set 16h -r\r\n"},
        PrecedenceCase{"ArgumentWinsOverOptions", 2, false, false, true, COMPLETION_ACTION_SHUTDOWN, 1,
                       "Set 16h -n\r\nSet 16h Action 1/Shutdown\r\nSet 16h Complete (2)\r\n"}),
    [](const testing::TestParamInfo<PrecedenceCase>& Info) { return std::string(Info.param.Name); });

// Permit and Answer stand for the BIOS's 44h answer after a takeover; Pending is the action
// expected afterward.
struct CommonFlashCase {
  BOOLEAN Permit;
  UINT16 Answer;  // the BIOS's action in the 44h answer
  int Pending;
};

class CompletionCommonFlashTest : public CompletionTest, public testing::WithParamInterface<CommonFlashCase> {};

// The BIOS's action comes after the options, before the engine's argument.
TEST_P(CompletionCommonFlashTest, AnswerTakenOverReplacesConfiguredAction) {
  const CommonFlashCase& c = GetParam();
  gSettings.FlashComplete.Action = COMPLETION_ACTION_REBOOT;
  SetOptions(true, false, false);
  gCommonFlash.TakenOver = TRUE;
  gCommonFlash.Permit = c.Permit;
  gCommonFlash.Action = c.Answer;

  // With reboot configured and -r set, an answer of 1 gives 0, 2 and 3 give 1, and 9 is not taken
  // and leaves 2; without Permit the answer is ignored and 2 stays.
  SetStatus_16h(COMPLETION_UNCHANGED, COMPLETION_STATUS_ENTIRE);
  EXPECT_EQ(gCompletion.PendingAction, c.Pending);

  // An explicit action argument replaces whatever the answer chose.
  SetStatus_16h(COMPLETION_ACTION_REBOOT, COMPLETION_UNCHANGED);
  EXPECT_EQ(gCompletion.PendingAction, COMPLETION_ACTION_REBOOT);
}

INSTANTIATE_TEST_SUITE_P(Answers, CompletionCommonFlashTest,
                         testing::Values(CommonFlashCase{TRUE, 1, 0}, CommonFlashCase{TRUE, 2, 1},
                                         CommonFlashCase{TRUE, 3, 1}, CommonFlashCase{TRUE, 9, 2},
                                         CommonFlashCase{FALSE, 3, 2}));

// UNCHANGED as the status keeps the last status; UNCHANGED as the action recomputes it from the
// configuration, so reboot returns after an explicit nothing. Both unchanged markers are logged as
// Undefined.
TEST_F(CompletionTest, UnchangedLeavesStatusAndTakesActionFromConfigurationAgain) {
  gSettings.FlashComplete.Action = COMPLETION_ACTION_REBOOT;

  SetStatus_16h(COMPLETION_ACTION_NOTHING, COMPLETION_STATUS_ENTIRE);
  EXPECT_EQ(gCompletion.PendingAction, COMPLETION_ACTION_NOTHING);

  SetStatus_16h(COMPLETION_UNCHANGED, COMPLETION_UNCHANGED);
  EXPECT_EQ(gCompletion.PendingAction, COMPLETION_ACTION_REBOOT);
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_ENTIRE);

  SetStatus_16h(COMPLETION_ACTION_SHUTDOWN, COMPLETION_UNCHANGED);
  EXPECT_EQ(gCompletion.PendingAction, COMPLETION_ACTION_SHUTDOWN);
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_ENTIRE);
  EXPECT_THAT(DebugLog(), HasSubstr(" SetStatus_16h\r\n----+-----------------\r\n ef  Undefined\r\n ef  Undefined\r\n"));
}

struct OverrideCase {
  UINT8 Enable;
  UINT32 Action;
  int Sent;
};

class CompletionOverrideTest : public CompletionTest, public testing::WithParamInterface<OverrideCase> {};

TEST_P(CompletionOverrideTest, OverrideReplacesSentActionOnly) {
  const OverrideCase& c = GetParam();
  // The pending action is shutdown (1) before the override is applied.
  gSettings.FlashComplete.Action = COMPLETION_ACTION_SHUTDOWN;
  SetStatus_16h(COMPLETION_UNCHANGED, COMPLETION_STATUS_ENTIRE);
  gSettings.FlashSecureBIOSOverride.EnableFlashSecureBIOSOverride = c.Enable;
  gSettings.FlashSecureBIOSOverride.Action = c.Action;

  EXPECT_TRUE(FlashSecureBIOSOverride());

  EXPECT_THAT(Requests(), ElementsAre(Request{0, c.Sent, COMPLETION_STATUS_ENTIRE}));
  EXPECT_EQ(gCompletion.PendingAction, COMPLETION_ACTION_SHUTDOWN);
  if (c.Enable == 1) {
    EXPECT_THAT(DebugLog(), HasSubstr("[FlashSecureBIOSOverride] enable (" + std::to_string(c.Action) + ")\r\n"));
  } else {
    EXPECT_THAT(DebugLog(), testing::Not(HasSubstr("[FlashSecureBIOSOverride]")));
  }
}

// With the override enabled, configured action 0 or 1 sends 2, 2 sends 1, 3 sends 0 and 7 sends
// the pending 1; with it disabled the pending 1 goes out as is. In every case the pending action
// itself stays shutdown.
INSTANTIATE_TEST_SUITE_P(Actions, CompletionOverrideTest,
                         testing::Values(OverrideCase{1, 0, 2}, OverrideCase{1, 1, 2}, OverrideCase{1, 2, 1},
                                         OverrideCase{1, 3, 0}, OverrideCase{1, 7, 1}, OverrideCase{0, 3, 1}));

struct IndexCase {
  UINT8 Index;
  bool R, S, N;
  UINT8 Expected;
};

class CompletionIndexTest : public CompletionTest, public testing::WithParamInterface<IndexCase> {};

TEST_P(CompletionIndexTest, MapsIndexWithOptionsFirst) {
  const IndexCase& c = GetParam();
  SetOptions(c.R, c.S, c.N);

  // Options come before the index: -r alone gives 2, -s alone gives 1, all three give 0. With no
  // options index 2 gives 1, 3 gives 0, and 0 or an out-of-range value such as 200 gives 2.
  EXPECT_EQ(IndexToAction_16h(c.Index), c.Expected);

  char line[96];
  // The log shows the index, then the resulting action, each right-aligned in two columns.
  std::snprintf(line, sizeof(line), " IndexToAction_16h\r\n----+-----------------\r\n %2d  Telux\r\n %2d  16h\r\n",
                c.Index, c.Expected);
  EXPECT_EQ(DebugLog(), line);
}

INSTANTIATE_TEST_SUITE_P(Indexes, CompletionIndexTest,
                         testing::Values(IndexCase{2, false, false, false, 1}, IndexCase{3, false, false, false, 0},
                                         IndexCase{0, false, false, false, 2}, IndexCase{200, false, false, false, 2},
                                         IndexCase{3, true, false, false, 2}, IndexCase{0, false, true, false, 1},
                                         IndexCase{2, true, true, true, 0}));

// FuncSpecific_16h sends its own action and status at once and leaves the pending reboot/partial
// pair for EndProgram; the records show both, in send order.
TEST_F(CompletionTest, FuncSpecificSendsAtOnceAndKeepsPending) {
  SetStatus_16h(COMPLETION_ACTION_REBOOT, COMPLETION_STATUS_PARTIAL);

  EXPECT_TRUE(FuncSpecific_16h(COMPLETION_ACTION_NOTHING, COMPLETION_STATUS_ENTIRE));
  EXPECT_TRUE(EndProgram());

  EXPECT_THAT(Requests(), ElementsAre(Request{0, 0, 1}, Request{0, 2, 2}));
  EXPECT_THAT(DebugLog(), HasSubstr("FuncSpecific_16h() |enable|\r\n===> Telux_16h\r\n"));
}

TEST_F(CompletionTest, RefusedRequestIsRetriedThenReportedWithoutDisplay) {
  // One retry with every call refused: 16h is called twice, result keeps the BIOS's code 0x80,
  // nothing is accepted and nothing reaches the screen.
  gSettings.Others.SMIErrorRetry = 1;
  Fail(0x16, 0x80);

  COMPLETION_REQUEST request = {0, 2, 1};
  UINT8 result = 0;
  EXPECT_FALSE(Telux_16h(&request, &result));

  EXPECT_EQ(result, 0x80);
  EXPECT_EQ(Calls(0x16), 2u);
  EXPECT_TRUE(Requests().empty());
  EXPECT_THAT(DebugLog(), HasSubstr("Call TELUX failed. Error Code: 0x80, Retry Count: 01\r\n"
                                    "Call TELUX failed. Error Code: 0x80, Retry Count: 02\r\n"
                                    "<=== Telux_16h (BIOS return not success)\r\n"));
  EXPECT_EQ(Screen(), "");
}

TEST_F(CompletionTest, EndProgramReportsRefusedCompletionAfterRefusedHookPoint) {
  // EndProgram still sends 16h after the hook point is refused, calling each once, and returns
  // false.
  Fail(0x1F, 0x01);
  Fail(0x16, 0x05);

  EXPECT_FALSE(EndProgram());
  EXPECT_EQ(Calls(0x1F), 1u);
  EXPECT_EQ(Calls(0x16), 1u);
}

TEST_F(CompletionTest, RetryAfterOneRefusalDelivers) {
  gSettings.Others.SMIErrorRetry = 2;
  // Two retries are allowed and the request is refused once, so the retry delivers and exactly one
  // record is accepted.
  Fail(0x16, 0x80, 1, 1);

  EXPECT_TRUE(FuncSpecific_16h(COMPLETION_ACTION_SHUTDOWN, COMPLETION_STATUS_ENTIRE));
  EXPECT_THAT(Requests(), ElementsAre(Request{0, 1, 1}));
}

TEST_F(CompletionTest, MissingRequestOrResultSendsNothing) {
  COMPLETION_REQUEST request = {};
  UINT8 result = 0;
  // A null request or a null result ends the call before any SMI, with the same log line in both
  // cases.
  EXPECT_FALSE(Telux_16h(nullptr, &result));
  EXPECT_FALSE(Telux_16h(&request, nullptr));

  EXPECT_EQ(Calls(0x16), 0u);
  EXPECT_EQ(DebugLog(), "===> Telux_16h\r\n<=== Telux_16h (Input buffer is NULL)\r\n"
                        "===> Telux_16h\r\n<=== Telux_16h (Input buffer is NULL)\r\n");
}

TEST_F(CompletionTest, BiosRefusesBlockWithoutSignature) {
  VOID* staged = nullptr;
  // The last byte of the signature differs from the block EndProgram stages, so the simulated BIOS
  // answers NOT_SUPPORTED and records nothing.
  const UINT8 block[13] = {'$', 'F', 'I', 'N', 'I', 'S', 'H', '!', 13, 0, 0, 0, 1};
  ASSERT_TRUE(TeluxStageIn(1, block, sizeof(block), &staged));

  EXPECT_EQ(TeluxTrigger_16h(0, 1, TeluxRegisterAddress(staged)), UINT32(SIM_BIOS_STATUS_NOT_SUPPORTED));
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
