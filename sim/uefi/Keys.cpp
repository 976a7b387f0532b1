/*
 * Hands out test-queued keys in order from a deque through ReadKeyStroke, and backs the WaitForKey
 * event with CheckForKey, which signals the event only while keys are pending. Every empty read
 * and every empty event check goes through EmptyPoll, which counts one unbroken wait and aborts
 * the test once it runs too long.
 */
#include "sim/uefi/Keys.h"

#include "sim/uefi/Fatal.h"

namespace hostenv {

KeyScript::KeyScript(EventManager& Events, VirtualClock& Clock) : Events_(Events), Clock_(Clock) {
  // CheckForKey runs as this wait event's notify function with this object as context, so each
  // check of WaitForKey looks at the queue.
  if (Events_.Create(EVT_NOTIFY_WAIT, TPL_NOTIFY, &KeyScript::CheckForKey, this, &WaitForKey_) != EFI_SUCCESS) {
    Fatal("cannot create the WaitForKey event");
  }
}

void KeyScript::QueueKey(UINT16 ScanCode, CHAR16 UnicodeChar) {
  Keys_.push_back(EFI_INPUT_KEY{ScanCode, UnicodeChar});
  // A key queued mid-wait ends the current wait, so the patience count starts over.
  EmptyPolls_ = 0;
}

void KeyScript::QueueText(const std::u16string& Text) {
  for (const CHAR16 C : Text) {
    QueueKey(SCAN_NULL, C == u'\n' ? static_cast<CHAR16>(CHAR_CARRIAGE_RETURN) : C);
  }
}

void KeyScript::EmptyPoll() {
  const UINT64 Now = Clock_.Microseconds();
  // Example: polls at 0 s and then 70 s are more than 60 s apart, so the poll at 70 s opens a new
  // wait with a count of one.
  if (EmptyPolls_ != 0 && Now - LastEmptyPoll_ > kPollGapMicroseconds) {
    EmptyPolls_ = 0;
  }
  // The post-increment makes the first poll of a wait record when that wait began.
  if (EmptyPolls_++ == 0) {
    FirstEmptyPoll_ = Now;
  }
  LastEmptyPoll_ = Now;
  const UINT64 Waited = Now - FirstEmptyPoll_;
  // Example: a poll every 10 s without a gap reset hits the one-hour limit after 360 polls.
  if (EmptyPolls_ >= kPatiencePolls || Waited >= kPatienceMicroseconds) {
    Fatal("ConIn: the code under test keeps waiting for a key that the test never scripted (%llu empty polls "
          "over %llu virtual seconds); queue one with Keys().QueueKey/QueueText",
          EmptyPolls_, Waited / 1000000);
  }
}

EFI_STATUS KeyScript::ReadKeyStroke(EFI_INPUT_KEY* Key) {
  if (Key == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Keys_.empty()) {
    EmptyPoll();
    return EFI_NOT_READY;
  }
  *Key = Keys_.front();
  Keys_.pop_front();
  EmptyPolls_ = 0;
  return EFI_SUCCESS;
}

EFI_STATUS KeyScript::Reset() {
  Keys_.clear();
  return EFI_SUCCESS;
}

void KeyScript::CheckForKey(EFI_EVENT Event, VOID* Context) {
  KeyScript* Self = static_cast<KeyScript*>(Context);
  if (Self->Keys_.empty()) {
    Self->EmptyPoll();
    return;
  }
  Self->Events_.Signal(Event);
}

}  // namespace hostenv
