// Scripted console input. Tests queue keys before or while the code under
// test runs; ReadKeyStroke hands them out in order and answers
// EFI_NOT_READY when none is left. Code that keeps asking for a key the
// script never gives would hang the test: after kPatiencePolls empty polls
// in a row, or kPatienceMicroseconds of virtual time spent polling, the
// test aborts with a message instead. Polls more than kPollGapMicroseconds
// apart belong to different waits (a check for a key between long
// operations), and a key queued or read starts the count again.
#pragma once
#include <deque>
#include <string>

#include "sim/uefi/Clock.h"
#include "sim/uefi/Events.h"
#include "uefi/Protocol/SimpleTextIn.h"

namespace hostenv {

class KeyScript {
 public:
  static constexpr UINT64 kPatiencePolls = 1000000;
  static constexpr UINT64 kPatienceMicroseconds = 3600ull * 1000000;  // one hour
  static constexpr UINT64 kPollGapMicroseconds = 60ull * 1000000;

  KeyScript(EventManager& Events, VirtualClock& Clock);
  KeyScript(const KeyScript&) = delete;
  KeyScript& operator=(const KeyScript&) = delete;

  void QueueKey(UINT16 ScanCode, CHAR16 UnicodeChar);
  void QueueScan(UINT16 ScanCode) { QueueKey(ScanCode, CHAR_NULL); }
  // One key per character; '\n' is the Enter key (a carriage return).
  void QueueText(const std::u16string& Text);
  size_t Pending() const { return Keys_.size(); }

  // The protocol members.
  EFI_STATUS ReadKeyStroke(EFI_INPUT_KEY* Key);
  // Discards the keys not yet read, as a keyboard reset does.
  EFI_STATUS Reset();
  EFI_EVENT WaitForKey() const { return WaitForKey_; }

 private:
  static void CheckForKey(EFI_EVENT Event, VOID* Context);
  void EmptyPoll();

  EventManager& Events_;
  VirtualClock& Clock_;
  EFI_EVENT WaitForKey_ = nullptr;
  std::deque<EFI_INPUT_KEY> Keys_;
  UINT64 EmptyPolls_ = 0;
  UINT64 FirstEmptyPoll_ = 0;
  UINT64 LastEmptyPoll_ = 0;
};

}  // namespace hostenv
