/*
 * Calendar arithmetic and the virtual clock behind Stall and SetTime. Date-times are converted to
 * a count of seconds from a March-based day number and back, so adding seconds or moving the start
 * is plain integer arithmetic. VirtualClock keeps elapsed microseconds plus a remainder below one
 * microsecond. Wall-clock time is the start date-time plus the elapsed time, and SetTime moves the
 * start so that Now matches the given time at the current instant. Every advance calls the
 * registered listener.
 */
#include "sim/uefi/Clock.h"

#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

constexpr UINT64 kSecondsPerDay = 86400;

// Gregorian rule. For example, 1900 is not a leap year but 2000 is.
bool IsLeap(UINT32 Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

// Days since 0000-03-01 in the proleptic Gregorian calendar, counted in
// 400-year cycles of 146097 days with the year starting in March, so that
// the leap day falls at the end of a year.
INT64 DayNumber(INT64 Year, UINT32 Month, UINT32 Day) {
  // January and February count as months 11 and 12 of the year before. The leap day therefore ends
  // a year and needs no special case.
  if (Month <= 2) {
    --Year;
  }
  const INT64 Cycle = Year / 400;
  const INT64 YearOfCycle = Year - Cycle * 400;
  // Day within the March-based year. March 1 gives (0 + 2) / 5 + 0 = 0; January 1 has index 10 and
  // gives (1530 + 2) / 5 = 306.
  const INT64 DayOfYear = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
  // Each year adds 365 days, plus leap days through /4 minus /100. The /400 leap days are already
  // counted by the 146097 days of each full cycle.
  return Cycle * 146097 + YearOfCycle * 365 + YearOfCycle / 4 - YearOfCycle / 100 + DayOfYear;
}

void CivilDate(INT64 Days, EFI_TIME* Out) {
  const INT64 Cycle = Days / 146097;
  const INT64 DayOfCycle = Days - Cycle * 146097;
  // Inverse of DayNumber. Leap days inside the cycle are removed before dividing by 365, giving a
  // year of cycle from 0 to 399.
  const INT64 YearOfCycle = (DayOfCycle - DayOfCycle / 1460 + DayOfCycle / 36524 - DayOfCycle / 146096) / 365;
  const INT64 DayOfYear = DayOfCycle - (365 * YearOfCycle + YearOfCycle / 4 - YearOfCycle / 100);
  // Inverts the month formula. Day of year 306 gives (1530 + 2) / 153 = 10, so month 1, and the
  // day is 306 - 306 + 1 = 1.
  const INT64 MonthIndex = (5 * DayOfYear + 2) / 153;
  const INT64 Month = MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9;
  // January and February belong to the next calendar year in the March-based count, hence the
  // added 1.
  Out->Year = static_cast<UINT16>(Cycle * 400 + YearOfCycle + (Month <= 2 ? 1 : 0));
  Out->Month = static_cast<UINT8>(Month);
  Out->Day = static_cast<UINT8>(DayOfYear - (153 * MonthIndex + 2) / 5 + 1);
}

INT64 ToSeconds(const EFI_TIME& Time) {
  return DayNumber(Time.Year, Time.Month, Time.Day) * static_cast<INT64>(kSecondsPerDay) + Time.Hour * 3600 +
         Time.Minute * 60 + Time.Second;
}

// The date-time Seconds stands for, with the other fields of Like.
EFI_TIME FromSeconds(INT64 Seconds, const EFI_TIME& Like) {
  EFI_TIME Result = Like;
  // Splits the count into whole days and seconds within the last day.
  const INT64 InDay = Seconds % static_cast<INT64>(kSecondsPerDay);
  CivilDate(Seconds / static_cast<INT64>(kSecondsPerDay), &Result);
  Result.Hour = static_cast<UINT8>(InDay / 3600);
  Result.Minute = static_cast<UINT8>(InDay % 3600 / 60);
  Result.Second = static_cast<UINT8>(InDay % 60);
  return Result;
}

}  // namespace

// An out-of-range month gives 0, so IsValidTime rejects every day for it.
UINT8 DaysInMonth(UINT16 Year, UINT8 Month) {
  static const UINT8 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) {
    return 0;
  }
  return static_cast<UINT8>(kDays[Month - 1] + (Month == 2 && IsLeap(Year) ? 1 : 0));
}

bool IsValidTime(const EFI_TIME& Time) {
  // TimeZone must be the unspecified marker or within 1440 minutes either side of zero. Daylight
  // may use only its low two bits.
  const bool ZoneOk = Time.TimeZone == EFI_UNSPECIFIED_TIMEZONE || (Time.TimeZone >= -1440 && Time.TimeZone <= 1440);
  return Time.Year >= 1900 && Time.Year <= 9999 && Time.Month >= 1 && Time.Month <= 12 && Time.Day >= 1 &&
         Time.Day <= DaysInMonth(Time.Year, Time.Month) && Time.Hour <= 23 && Time.Minute <= 59 &&
         Time.Second <= 59 && Time.Nanosecond <= 999999999 && ZoneOk && (Time.Daylight & ~0x03) == 0;
}

UINT8 DayOfWeek(const EFI_TIME& Time) {
  // Day 0 of the count, 0000-03-01, was a Wednesday.
  return static_cast<UINT8>((DayNumber(Time.Year, Time.Month, Time.Day) + 3) % 7);
}

EFI_TIME AddSeconds(const EFI_TIME& Time, UINT64 Seconds) {
  // Like is Time itself, so zone, daylight and nanosecond pass through unchanged.
  return FromSeconds(ToSeconds(Time) + static_cast<INT64>(Seconds), Time);
}

// Start_{} zeroes every field; the fields not set here, Nanosecond and Daylight among them, stay
// zero.
VirtualClock::VirtualClock() : Start_{} {
  Start_.Year = 2025;
  Start_.Month = 6;
  Start_.Day = 15;
  Start_.Hour = 12;
  Start_.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
}

void VirtualClock::Advance(UINT64 Microseconds) {
  // The listener runs on every call, including a zero advance.
  Elapsed_ += Microseconds;
  if (Listener_) {
    Listener_();
  }
}

void VirtualClock::AdvanceNanoseconds(UINT64 Nanoseconds) {
  // Three calls of 400 ns give totals 400, 800 and 1200. Only the third advances, by 1 µs, leaving
  // 200 pending.
  const UINT64 Total = PendingNanoseconds_ + Nanoseconds;
  PendingNanoseconds_ = Total % 1000;
  if (Total >= 1000) {
    Advance(Total / 1000);
  }
}

void VirtualClock::SetStartTime(const EFI_TIME& Start) {
  if (!IsValidTime(Start)) {
    Fatal("SetStartTime: %04u-%02u-%02u %02u:%02u:%02u is not a valid EFI_TIME", Start.Year, Start.Month,
          Start.Day, Start.Hour, Start.Minute, Start.Second);
  }
  Start_ = Start;
}

EFI_TIME VirtualClock::Now() const {
  // Adds the start's nanoseconds to the sub-second part of elapsed time. For example, 999000000 ns
  // plus 2500 µs is 1001500000, which carries one second and leaves 1500000 ns. Pending
  // nanoseconds are not included.
  const UINT64 Nanoseconds = Start_.Nanosecond + (Elapsed_ % 1000000) * 1000;
  EFI_TIME Result = AddSeconds(Start_, Elapsed_ / 1000000 + Nanoseconds / 1000000000);
  Result.Nanosecond = static_cast<UINT32>(Nanoseconds % 1000000000);
  return Result;
}

EFI_STATUS VirtualClock::SetTime(const EFI_TIME* Time) {
  if (Time == nullptr || !IsValidTime(*Time)) {
    return EFI_INVALID_PARAMETER;
  }
  // Wall-clock time restarts from *Time at the current virtual instant.
  const UINT64 Nanoseconds = Time->Nanosecond + 1000000000ull - (Elapsed_ % 1000000) * 1000;
  const INT64 Seconds = ToSeconds(*Time) - static_cast<INT64>(Elapsed_ / 1000000) - 1 +
                        static_cast<INT64>(Nanoseconds / 1000000000);
  Start_ = FromSeconds(Seconds, *Time);
  Start_.Nanosecond = static_cast<UINT32>(Nanoseconds % 1000000000);
  return EFI_SUCCESS;
}

UINT32 VirtualClock::NextHighMonotonicCount() {
  // Steps the high half and clears the low half. For example, 0x100000005 gives High 2 and a count
  // of 0x200000000.
  const UINT32 High = static_cast<UINT32>(Monotonic_ >> 32) + 1;
  Monotonic_ = static_cast<UINT64>(High) << 32;
  return High;
}

}  // namespace hostenv
