// Virtual time. The clock stands still unless something waits: Stall,
// WaitForEvent on a timer, or a test advancing it. Wall-clock time is the
// settable start date-time plus the virtual time elapsed; the time-stamp
// counter runs at kTscHertz from kTscAtStart.
#pragma once
#include <functional>

#include "uefi/UefiBaseType.h"

namespace hostenv {

constexpr UINT64 kTscHertz = 2000000000;  // 2 GHz
constexpr UINT64 kTscPeriodFemtoseconds = 1000000000000000ull / kTscHertz;
// Above 2^32, so that a counter kept in 32 bits shows.
constexpr UINT64 kTscAtStart = 0x0000000200000000ull;

// A complete date-time within 1900..9999, as GetTime and SetTime take it.
bool IsValidTime(const EFI_TIME& Time);
// Time plus Seconds, carrying into minutes, hours, days, months and years
// with the Gregorian leap rule; zone and daylight fields are kept.
EFI_TIME AddSeconds(const EFI_TIME& Time, UINT64 Seconds);
UINT8 DaysInMonth(UINT16 Year, UINT8 Month);
// 0 for Sunday to 6 for Saturday.
UINT8 DayOfWeek(const EFI_TIME& Time);

class VirtualClock {
 public:
  VirtualClock();

  UINT64 Microseconds() const { return Elapsed_; }
  // Also counts the part below a microsecond that short waits leave.
  UINT64 Nanoseconds() const { return Elapsed_ * 1000 + PendingNanoseconds_; }
  void Advance(UINT64 Microseconds);
  // For waits shorter than a microsecond (the settle loop after an SMI):
  // the part below a whole microsecond is kept and carried into the next
  // call, so many short waits add up exactly.
  void AdvanceNanoseconds(UINT64 Nanoseconds);
  // Called after every advance (the event timers listen here).
  void OnAdvance(std::function<void()> Listener) { Listener_ = std::move(Listener); }

  // The date-time at virtual time zero; aborts on an invalid time.
  void SetStartTime(const EFI_TIME& Start);
  EFI_TIME Now() const;
  // The runtime service: moves wall-clock time, not virtual time.
  EFI_STATUS SetTime(const EFI_TIME* Time);

  UINT64 Tsc() const {
    return kTscAtStart + Elapsed_ * (kTscHertz / 1000000) + PendingNanoseconds_ * kTscHertz / 1000000000;
  }
  UINT64 NextMonotonicCount() { return Monotonic_++; }
  UINT32 NextHighMonotonicCount();

 private:
  EFI_TIME Start_;
  UINT64 Elapsed_ = 0;
  UINT64 PendingNanoseconds_ = 0;  // below one microsecond, not yet in Elapsed_
  UINT64 Monotonic_ = 0;
  std::function<void()> Listener_;
};

}  // namespace hostenv
