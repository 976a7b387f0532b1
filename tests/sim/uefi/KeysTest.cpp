// Scripted keys through ConIn, and the guard against endless key waits.
#include <gtest/gtest.h>

#include "tests/sim/uefi/support/EnvFixture.h"

namespace {

// Read passes ConIn as its own This pointer and hands back ReadKeyStroke's status unchanged, so
// each test sees exactly what firmware code polling the console would see.
class KeyTest : public EnvTest {
 protected:
  EFI_STATUS Read(EFI_INPUT_KEY* Key) { return ST->ConIn->ReadKeyStroke(ST->ConIn, Key); }
};

// The script is read in order: QueueText turns "\n" into a carriage return, a printable character
// arrives with ScanCode SCAN_NULL, a scan key arrives with UnicodeChar CHAR_NULL, and once all
// three keys are consumed the next read reports EFI_NOT_READY rather than blocking.
TEST_F(KeyTest, KeysComeInScriptOrderThenNotReady) {
  Env.Keys().QueueText(u"y\n");
  Env.Keys().QueueScan(SCAN_ESC);
  EFI_INPUT_KEY Key{};
  ASSERT_EQ(Read(&Key), EFI_SUCCESS);
  EXPECT_EQ(Key.UnicodeChar, u'y');
  EXPECT_EQ(Key.ScanCode, SCAN_NULL);
  ASSERT_EQ(Read(&Key), EFI_SUCCESS);
  EXPECT_EQ(Key.UnicodeChar, CHAR_CARRIAGE_RETURN);
  ASSERT_EQ(Read(&Key), EFI_SUCCESS);
  EXPECT_EQ(Key.ScanCode, SCAN_ESC);
  EXPECT_EQ(Key.UnicodeChar, CHAR_NULL);
  EXPECT_EQ(Read(&Key), EFI_NOT_READY);
}

TEST_F(KeyTest, WaitForKeyIsSignalledWhileAKeyIsQueued) {
  // WaitForKey counts as signalled only while the queue holds a key.
  EXPECT_EQ(BS->CheckEvent(ST->ConIn->WaitForKey), EFI_NOT_READY);
  Env.Keys().QueueKey(SCAN_NULL, u'q');
  EXPECT_EQ(BS->CheckEvent(ST->ConIn->WaitForKey), EFI_SUCCESS);
  // Index starts at 5 so that a result of 0 proves WaitForEvent wrote it.
  UINTN Index = 5;
  EFI_EVENT Events[] = {ST->ConIn->WaitForKey};
  ASSERT_EQ(BS->WaitForEvent(1, Events, &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 0u);
  EFI_INPUT_KEY Key{};
  // Neither CheckEvent nor WaitForEvent consumed the key, so it is still there to be read.
  ASSERT_EQ(ST->ConIn->ReadKeyStroke(ST->ConIn, &Key), EFI_SUCCESS);
  EXPECT_EQ(Key.UnicodeChar, u'q');
}

TEST_F(KeyTest, TimerEndsAWaitThatNoKeyEnds) {
  EFI_EVENT Timer = nullptr;
  ASSERT_EQ(BS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Timer), EFI_SUCCESS);
  ASSERT_EQ(BS->SetTimer(Timer, TimerRelative, 30000000), EFI_SUCCESS);  // 3 s
  EFI_EVENT Events[] = {ST->ConIn->WaitForKey, Timer};
  UINTN Index = 0;
  // With no key queued, the wait ends at the timer's deadline and reports index 1, the timer's
  // slot in Events; SetTimer counts in 100 ns units, so 30,000,000 of them is the 3,000,000 µs the
  // clock shows.
  ASSERT_EQ(BS->WaitForEvent(2, Events, &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 1u);
  EXPECT_EQ(Env.Clock().Microseconds(), 3000000u);
}

// The launcher's final wait: 5000 rounds of a 1 ms stall and one poll.
TEST_F(KeyTest, BoundedPollingLoopEndsNormally) {
  EFI_INPUT_KEY Key{};
  EFI_STATUS Status = EFI_NOT_READY;
  // The bound ends the loop, not a key: 5000 stalls of 1000 µs add up to exactly 5,000,000 µs, so
  // the polls themselves add nothing to the virtual clock and the guard does not fire.
  for (int Round = 0; Round < 5000 && Status == EFI_NOT_READY; ++Round) {
    BS->Stall(1000);
    Status = Read(&Key);
  }
  EXPECT_EQ(Status, EFI_NOT_READY);
  EXPECT_EQ(Env.Clock().Microseconds(), 5000000u);
}

// A check for a key between long operations is not one endless wait.
TEST_F(KeyTest, PollsFarApartAreSeparateWaits) {
  EFI_INPUT_KEY Key{};
  // 100 checks with 61 s between them put 6100 virtual seconds on the clock, more than the hour at
  // which the stalled polling loop below aborts, yet nothing aborts here.
  for (int Check = 0; Check < 100; ++Check) {
    ASSERT_EQ(Read(&Key), EFI_NOT_READY);
    BS->Stall(61 * 1000000);
  }
  EXPECT_GT(Env.Clock().Microseconds(), 3600ull * 1000000);
}

TEST_F(KeyTest, ResetDropsTheKeysNotYetRead) {
  Env.Keys().QueueText(u"abc");
  // Reset with FALSE empties the queue, so none of the three scripted keys can be read afterwards.
  ASSERT_EQ(ST->ConIn->Reset(ST->ConIn, FALSE), EFI_SUCCESS);
  EFI_INPUT_KEY Key{};
  EXPECT_EQ(Read(&Key), EFI_NOT_READY);
}

// Same fixture under its own suite name, grouping the tests that expect the process to abort.
class EndlessWaitTest : public KeyTest {};

TEST_F(EndlessWaitTest, PollingWithoutEndAborts) {
  // The loop neither stalls nor calls anything else, so without the guard it would spin forever;
  // the environment must notice repeated EFI_NOT_READY polls on an empty script and abort with
  // this message.
  auto WaitKey = [this] {
    EFI_INPUT_KEY Key{};
    while (Read(&Key) == EFI_NOT_READY) {
    }
  };
  EXPECT_DEATH(WaitKey(), "waiting for a key that the test never scripted");
}

TEST_F(EndlessWaitTest, PollingWithStallsForAnHourAborts) {
  auto WaitKey = [this] {
    EFI_INPUT_KEY Key{};
    while (Read(&Key) == EFI_NOT_READY) {
      // Each round adds 10 virtual seconds; after more than 360 rounds the total passes 3600 s and
      // the guard aborts, as the message pattern expects.
      BS->Stall(10000000);
    }
  };
  EXPECT_DEATH(WaitKey(), "never scripted .* over 3600 virtual seconds");
}

TEST_F(EndlessWaitTest, WaitForEventOnAnEmptyScriptAborts) {
  EFI_EVENT Events[] = {ST->ConIn->WaitForKey};
  UINTN Index = 0;
  // With only WaitForKey in the list and nothing scripted, no event can ever fire, so WaitForEvent
  // aborts at once instead of blocking the test.
  EXPECT_DEATH(BS->WaitForEvent(1, Events, &Index), "WaitForEvent: none of the 1 events can ever be signalled");
}

}  // namespace
