// The RTC wake-up alarm through CMOS ports 0x70/0x71: the alarm registers
// take the time of day the machine should switch itself on again, in the
// data format status register B selects.
#include "base/IoLib.h"
#include "base/UefiGlobals.h"
#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/flows/Completion.h"

namespace {
const UINT16 kRtcIndexPort = 0x70;
const UINT16 kRtcDataPort = 0x71;
const UINT8 kRtcSeconds = 0x00;
const UINT8 kRtcAlarmSeconds = 0x01;
const UINT8 kRtcMinutes = 0x02;
const UINT8 kRtcAlarmMinutes = 0x03;
const UINT8 kRtcHours = 0x04;
const UINT8 kRtcAlarmHours = 0x05;
const UINT8 kRtcStatusB = 0x0B;
const UINT8 kRtcStatusC = 0x0C;

const UINT8 kStatusBHalt = 0x80;
const UINT8 kStatusBAlarmEnable = 0x20;
const UINT8 kStatusBBinary = 0x04;
const UINT8 kStatusB24Hour = 0x02;
const UINT8 kHourPm = 0x80;

const UINT32 kSecondsPerDay = 86400;

UINT8 ReadRtc(UINT8 Register) {
  IoWrite8(kRtcIndexPort, Register);
  return IoRead8(kRtcDataPort);
}

VOID WriteRtc(UINT8 Register, UINT8 Value) {
  IoWrite8(kRtcIndexPort, Register);
  IoWrite8(kRtcDataPort, Value);
}

UINT8 ToBcd(UINT32 Value) { return (UINT8)((Value / 10) * 16 + Value % 10); }

BOOLEAN ShutdownPlanned() {
  return gSettings.FlashComplete.Action == COMPLETION_ACTION_SHUTDOWN || GetOption(OptionS) != 0;
}
}  // namespace

BOOLEAN AutoWakeup(UINT32 Interval) {
  EFI_TIME now = {};
  EFI_STATUS status = gRT->GetTime(&now, NULL);
  // Without the time of day there is nothing to set the alarm from.
  if (EFI_ERROR(status)) {
    DebugMessage(0, u"[AutoWakeup] GetTime %r\r\n", status);
    return FALSE;
  }
  DebugMessage(0, u"[AutoWakeup] enable %02d:%02d:%02d\r\n", (UINT32)now.Hour, (UINT32)now.Minute,
               (UINT32)now.Second);
  if (!ShutdownPlanned()) {
    DebugMessage(0, u" action |NOT| shutdown\r\n");
    return FALSE;
  }
  UINT8 hourRegister = ReadRtc(kRtcHours);
  UINT8 minuteRegister = ReadRtc(kRtcMinutes);
  UINT8 secondRegister = ReadRtc(kRtcSeconds);
  UINT32 t = (UINT32)now.Hour * 3600 + (UINT32)now.Minute * 60 + now.Second;
  DebugMessage(4, u" RTC %2d:%2d:%2d (%d)\r\n", (UINT32)hourRegister, (UINT32)minuteRegister,
               (UINT32)secondRegister, t);
  // The alarm matches a time of day: whole days of the interval fall away,
  // and what is left crosses midnight at most once.
  t += Interval % kSecondsPerDay;
  if (t >= kSecondsPerDay || Interval >= kSecondsPerDay) {
    t %= kSecondsPerDay;
    DebugMessage(4, u" Day + 1 (%d)\r\n", t);
  }
  UINT32 hour = t / 3600;
  UINT32 minute = (t % 3600) / 60;
  UINT32 second = t % 60;
  DebugMessage(4, u" SET %2d:%2d:%2d (%d)\r\n", hour, minute, second, t);

  UINT8 statusB = ReadRtc(kRtcStatusB);
  // A 12-hour RTC holds 1..12 with the PM flag in the hour's top bit.
  UINT8 pm = 0;
  if ((statusB & kStatusB24Hour) == 0) {
    pm = hour >= 12 ? kHourPm : 0;
    hour = hour % 12 == 0 ? 12 : hour % 12;
  }
  UINT8 alarmHour = (UINT8)hour;
  UINT8 alarmMinute = (UINT8)minute;
  UINT8 alarmSecond = (UINT8)second;
  if ((statusB & kStatusBBinary) == 0) {
    alarmHour = ToBcd(hour);
    alarmMinute = ToBcd(minute);
    alarmSecond = ToBcd(second);
    DebugMessage(4, u" BCD %2d:%2d:%2d\r\n", (UINT32)alarmHour, (UINT32)alarmMinute, (UINT32)alarmSecond);
  }
  alarmHour |= pm;

  ReadRtc(kRtcStatusC);
  WriteRtc(kRtcStatusB, (UINT8)(statusB | kStatusBHalt));
  WriteRtc(kRtcAlarmSeconds, alarmSecond);
  WriteRtc(kRtcAlarmMinutes, alarmMinute);
  WriteRtc(kRtcAlarmHours, alarmHour);
  WriteRtc(kRtcStatusB, (UINT8)((statusB & ~kStatusBHalt) | kStatusBAlarmEnable));
  return TRUE;
}
