// Fault injection: statuses at chosen calls, handlers that decide what a
// status means, reads that come back wrong, power-state changes.
#include <vector>

#include "SimBiosFixture.h"

namespace simbios_test {
namespace {

// The sub-function used as the write call throughout these tests.
constexpr UINT8 kWrite = 0x15;

// Reached through each handler's Context pointer. runs counts calls into the handler, skipped
// counts faults that SkippingHandler saw, and power keeps the power state seen on each run, in
// order.
struct Recorder {
  int runs = 0;
  int skipped = 0;
  std::vector<SIM_BIOS_POWER_STATE> power;
};

// Answers success and notes the power state it saw.
VOID PlainHandler(SIM_BIOS_CALL* call) {
  auto* recorder = static_cast<Recorder*>(call->Context);
  recorder->runs++;
  recorder->power.push_back(call->Bios->Power);
  SimBiosSetStatus(call, SIM_BIOS_STATUS_SUCCESS);
}

// Stands for a write handler: a 29h fault means "skip this block and say so".
VOID SkippingHandler(SIM_BIOS_CALL* call) {
  auto* recorder = static_cast<Recorder*>(call->Context);
  recorder->runs++;
  UINT8 status;
  // When a rule fires on this call, SimBiosCheckFault returns true and fills status; the handler
  // then reports that status instead of success.
  if (SimBiosCheckFault(call, &status)) {
    recorder->skipped++;
    SimBiosSetStatus(call, status);
    return;
  }
  SimBiosSetStatus(call, SIM_BIOS_STATUS_SUCCESS);
}

// Registered as checking faults, but never asks.
VOID ForgetfulHandler(SIM_BIOS_CALL* call) { SimBiosSetStatus(call, SIM_BIOS_STATUS_SUCCESS); }

class SimBiosFaultTest : public SimBiosTest {
 protected:
  // Makes calls SMI calls to sub-function ah and keeps AL, the low byte of EAX, from each.
  std::vector<UINT8> Statuses(UINT8 ah, int calls) {
    std::vector<UINT8> statuses;
    for (int i = 0; i < calls; i++) {
      statuses.push_back(UINT8(Smi(Call(ah)).Eax & 0xFF));
    }
    return statuses;
  }
  Recorder recorder_;
};

// first is the one-based number of the kWrite call, and times is how many calls in a row it hits.
// For "second call, three times", calls 2 to 4 get 0x25, so the handler runs 3 times and Fired is
// 6 - 3 = 3.
TEST_F(SimBiosFaultTest, AStatusRuleAnswersItsCallsOnly) {
  struct Case {
    const char* what;
    UINT32 first, times;
    std::vector<UINT8> statuses;
    int handlerRuns;
  } cases[] = {
      {"third call once", 3, 1, {0, 0, 0x25, 0, 0, 0}, 5},
      {"second call, three times", 2, 3, {0, 0x25, 0x25, 0x25, 0, 0}, 3},
      {"from the fifth call on", 5, SIM_BIOS_FAULT_FOREVER, {0, 0, 0, 0, 0x25, 0x25}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(SmallProfile());
    recorder_ = Recorder();
    // Flag 0: the handler does not check faults, so on a faulted call the rule answers and the
    // handler is not run.
    SimBiosRegisterHandler(bios_.get(), kWrite, PlainHandler, &recorder_, 0);
    ASSERT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, kWrite, c.first, 0x25, c.times));
    // These two 14h calls take log entries 0 and 1, so the kWrite call numbered first lands at
    // entry 2 + first - 1; for example, the third call is entry 4.
    Statuses(0x14, 2);  // other sub-functions do not advance the count
    EXPECT_EQ(c.statuses, Statuses(kWrite, 6));
    EXPECT_EQ(c.handlerRuns, recorder_.runs);
    EXPECT_EQ(UINT32(6 - c.handlerRuns), bios_->Faults.Rules[0].Fired);
    EXPECT_TRUE(SimBiosLogEntry(&bios_->Log, 2 + c.first - 1)->Flags & SIM_BIOS_LOG_FAULT);
    // Entry 2 is the first kWrite call, which no case faults, since first is at least 2 in every
    // case.
    EXPECT_FALSE(SimBiosLogEntry(&bios_->Log, 2)->Flags & SIM_BIOS_LOG_FAULT);
  }
}

// The refused call is sent between the first and second accepted calls, yet the rule for call 2
// still hits the call after it, so the refusal did not advance the count.
TEST_F(SimBiosFaultTest, CallsRefusedForTheirSignatureDoNotCount) {
  SimBiosRegisterHandler(bios_.get(), kWrite, PlainHandler, &recorder_, 0);
  ASSERT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, kWrite, 2, 0x25, 1));
  HW_SMI_REGISTERS refused = Call(kWrite);
  // With EBX cleared, the call fails its signature check and is answered ACCESS_PROHIBITED.
  refused.Ebx = 0;
  Smi(Call(kWrite));
  EXPECT_EQ(SIM_BIOS_STATUS_ACCESS_PROHIBITED, Smi(refused).Eax & 0xFF);
  EXPECT_EQ(0x25u, Smi(Call(kWrite)).Eax & 0xFF);
}

// With SIM_BIOS_HANDLER_CHECKS_FAULTS, the handler runs on the faulted call too, so runs is 3, and
// it reports the rule's status itself; the call is still flagged in the log.
TEST_F(SimBiosFaultTest, AHandlerThatChecksFaultsDecidesWhatTheStatusMeans) {
  SimBiosRegisterHandler(bios_.get(), kWrite, SkippingHandler, &recorder_, SIM_BIOS_HANDLER_CHECKS_FAULTS);
  ASSERT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, kWrite, 2, SIM_BIOS_STATUS_WRITE_SKIPPED, 1));
  EXPECT_EQ((std::vector<UINT8>{0, SIM_BIOS_STATUS_WRITE_SKIPPED, 0}), Statuses(kWrite, 3));
  EXPECT_EQ(3, recorder_.runs);
  EXPECT_EQ(1, recorder_.skipped);
  EXPECT_TRUE(SimBiosLogEntry(&bios_->Log, 1)->Flags & SIM_BIOS_LOG_FAULT);
}

TEST_F(SimBiosFaultTest, AFaultOnASubFunctionWithNoHandlerIsStillAnswered) {
  ASSERT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, 0x1F, 1, 0x05, 1));
  // 1Fh has no handler, yet call 1 still gets the rule's 0x05; call 2, with the rule used up, gets
  // kFunction.
  EXPECT_EQ((std::vector<UINT8>{0x05, kFunction}), Statuses(0x1F, 2));
}

// A call number of 0 or a count of 0 is refused, a table already holding SIM_BIOS_MAX_FAULT_RULES
// rules takes no more, and a power change at call 0 is refused as well.
TEST_F(SimBiosFaultTest, RulesThatCannotFireAreRefused) {
  EXPECT_FALSE(SimBiosFaultsAddStatus(&bios_->Faults, kWrite, 0, 0x25, 1));
  EXPECT_FALSE(SimBiosFaultsAddStatus(&bios_->Faults, kWrite, 1, 0x25, 0));
  for (int i = 0; i < SIM_BIOS_MAX_FAULT_RULES; i++) {
    EXPECT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, kWrite, 1, 0x25, 1));
  }
  EXPECT_FALSE(SimBiosFaultsAddStatus(&bios_->Faults, kWrite, 1, 0x25, 1));
  SIM_BIOS_POWER_STATE battery = {0, 50};
  EXPECT_FALSE(SimBiosFaultsAddPowerChange(&bios_->Faults, kWrite, 0, &battery));
}

using SimBiosFaultDeathTest = SimBiosFaultTest;

// The handler is registered as checking faults but never calls SimBiosCheckFault, so the run is
// expected to abort with this message once the rule fires.
TEST_F(SimBiosFaultDeathTest, AHandlerThatShouldCheckFaultsButDoesNotStopsTheRun) {
  SimBiosRegisterHandler(bios_.get(), kWrite, ForgetfulHandler, nullptr, SIM_BIOS_HANDLER_CHECKS_FAULTS);
  ASSERT_TRUE(SimBiosFaultsAddStatus(&bios_->Faults, kWrite, 1, 0x25, 1));
  EXPECT_DEATH(Smi(Call(kWrite)), "never asked SimBiosCheckFault");
}

TEST_F(SimBiosFaultTest, AVerifyFaultFlipsOneBitForItsNumberOfReads) {
  // Each byte holds the low byte of its offset, so the block has no uniform content for a flipped
  // bit to hide in.
  const UINT32 block = kRomBase + 0x2000;
  for (UINT32 i = 0; i < 0x1000; i++) {
    *Rom(block + i) = UINT8(i);
  }
  // Two reads that touch the block come back with one bit flipped. The first read, ending just
  // below the block, does not use up either of them.
  ASSERT_TRUE(SimFlashAddCorruptReads(&bios_->Flash, block, 2));
  std::vector<UINT8> truth(Rom(block), Rom(block) + 0x1000);
  auto differingBits = [&](UINT32 address, UINT32 length) {
    std::vector<UINT8> read(length);
    EXPECT_EQ(SIM_FLASH_OK, SimFlashRead(&bios_->Flash, address, read.data(), length));
    int bits = 0;
    for (UINT32 i = 0; i < length; i++) {
      // Compares against the ROM bytes themselves, so only what SimFlashRead returned can differ.
      bits += __builtin_popcount(read[i] ^ *Rom(address + i));
    }
    return bits;
  };
  EXPECT_EQ(0, differingBits(kRomBase, 0x2000));  // ends just below the block
  EXPECT_EQ(1, differingBits(block, 0x1000));
  EXPECT_EQ(1, differingBits(block + 0x800, 0x10));
  EXPECT_EQ(0, differingBits(block, 0x1000));
  EXPECT_EQ(truth, std::vector<UINT8>(Rom(block), Rom(block) + 0x1000));  // the ROM itself is intact
}

// A corrupt-read rule must begin at a block start: an address inside a block or below the ROM is
// refused.
TEST_F(SimBiosFaultTest, AVerifyFaultNeedsTheStartOfABlock) {
  EXPECT_FALSE(SimFlashAddCorruptReads(&bios_->Flash, kRomBase + 0x10, 1));
  EXPECT_FALSE(SimFlashAddCorruptReads(&bios_->Flash, kRomBase - 0x1000, 1));
  EXPECT_TRUE(SimFlashAddCorruptReads(&bios_->Flash, kBigBlock1, 1));
}

// The change is set for call 2. Call 1 still sees the starting state of AC present and 100%, while
// calls 2 and 3 both see the new state, so the change stays in force after its call.
TEST_F(SimBiosFaultTest, APowerChangeTakesEffectAtItsCall) {
  SimBiosRegisterHandler(bios_.get(), 0x10, PlainHandler, &recorder_, 0);
  SIM_BIOS_POWER_STATE unplugged = {0, 9};
  ASSERT_TRUE(SimBiosFaultsAddPowerChange(&bios_->Faults, 0x10, 2, &unplugged));
  Statuses(0x10, 3);
  ASSERT_EQ(3u, recorder_.power.size());
  EXPECT_EQ(1, recorder_.power[0].AcPresent);
  EXPECT_EQ(100, recorder_.power[0].BatteryPercent);
  for (int i : {1, 2}) {
    EXPECT_EQ(0, recorder_.power[i].AcPresent) << i;
    EXPECT_EQ(9, recorder_.power[i].BatteryPercent) << i;
  }
  // Only the call on which the change was applied, log entry 1, carries the power-changed flag.
  EXPECT_TRUE(SimBiosLogEntry(&bios_->Log, 1)->Flags & SIM_BIOS_LOG_POWER_CHANGED);
  EXPECT_FALSE(SimBiosLogEntry(&bios_->Log, 2)->Flags & SIM_BIOS_LOG_POWER_CHANGED);
}

}  // namespace
}  // namespace simbios_test
