/*
 * Serves CMOS reads and writes for the RTC model. Time registers are computed from the virtual
 * clock on each read and encoded as status B selects, while other indexes come from a 128-byte RAM
 * array. ReadData and WriteData act on the index last set through WriteIndex. Register and
 * SetRegister take their own index. All four share IsTimeRegister, which also covers the
 * configurable century index.
 */
#include "sim/uefi/Rtc.h"

#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

// The first two masks test status B, kPm is ORed into the 12-hour hour byte, and the last two
// shape status D.
constexpr UINT8 kBinaryMode = 0x04;
constexpr UINT8 kHours24 = 0x02;
constexpr UINT8 kPm = 0x80;
constexpr UINT8 kValidRam = 0x80;
constexpr UINT8 kDayAlarmMask = 0x3F;

}  // namespace

// Status B starts with bit 2 clear, so the clock reads in 24-hour BCD until a test changes it.
RtcModel::RtcModel(const VirtualClock& Clock) : Clock_(Clock) {
  Ram_[kStatusA] = 0x26;  // 32.768 kHz time base, 1024 Hz periodic rate
  Ram_[kStatusB] = kHours24;
  Ram_[kStatusD] = kValidRam;
}

// A century index of 0 turns the century register off, since index 0 is already seconds.
bool RtcModel::IsTimeRegister(UINT8 Index) const {
  return Index == 0 || Index == 2 || Index == 4 || (Index >= 6 && Index <= 9) ||
         (CenturyIndex_ != 0 && Index == CenturyIndex_);
}

// For a value of 59, BCD gives 0x59 and binary mode gives 0x3B.
UINT8 RtcModel::Encode(UINT32 Value) const {
  if ((Ram_[kStatusB] & kBinaryMode) != 0) {
    return static_cast<UINT8>(Value);
  }
  return static_cast<UINT8>((Value / 10) << 4 | (Value % 10));
}

UINT8 RtcModel::Register(UINT8 Index) const {
  Index &= 0x7F;
  if (!IsTimeRegister(Index)) {
    return Ram_[Index];
  }
  const EFI_TIME Now = Clock_.Now();
  if (Index == CenturyIndex_) {
    return Encode(Now.Year / 100);
  }
  switch (Index) {
    case 0:
      return Encode(Now.Second);
    case 2:
      return Encode(Now.Minute);
    case 4:
      if ((Ram_[kStatusB] & kHours24) != 0) {
        return Encode(Now.Hour);
      }
      // In 12-hour mode, hour 0 reads as 12 (0x12 in BCD), and hour 13 reads as 1 with the PM bit,
      // giving 0x81.
      return static_cast<UINT8>(Encode(Now.Hour % 12 == 0 ? 12 : Now.Hour % 12) | (Now.Hour >= 12 ? kPm : 0));
    case 6:
      // The register holds 1 to 7: DayOfWeek's result plus one.
      return Encode(DayOfWeek(Now) + 1u);
    case 7:
      return Encode(Now.Day);
    case 8:
      return Encode(Now.Month);
    default:
      return Encode(Now.Year % 100);
  }
}

UINT8 RtcModel::ReadData() {
  const UINT8 Value = Register(Index_);
  // The value is taken before clearing, so a caller sees the status C flags on one read only.
  if (Index_ == kStatusC) {
    Ram_[kStatusC] = 0;
  }
  return Value;
}

void RtcModel::WriteData(UINT8 Value) {
  if (IsTimeRegister(Index_)) {
    Fatal("RTC: setting the clock through CMOS register 0x%02X is not modelled", Index_);
  }
  switch (Index_) {
    case kStatusA:
      // Bit 7 keeps its stored value, and nothing here sets it, so status A never reports an
      // update in progress.
      Ram_[kStatusA] = static_cast<UINT8>((Ram_[kStatusA] & 0x80) | (Value & 0x7F));
      break;
    // Status C ignores writes; only a read changes it.
    case kStatusC:
      break;
    case kStatusD:
      // The valid-RAM bit is forced on, the alarm bits 0-5 are kept, and bit 6 is dropped.
      Ram_[kStatusD] = static_cast<UINT8>(kValidRam | (Value & kDayAlarmMask));
      break;
    default:
      Ram_[Index_] = Value;
      break;
  }
}

// SetRegister writes straight into RAM, bypassing WriteData's masking of A and D and the write
// guard on C.
void RtcModel::SetRegister(UINT8 Index, UINT8 Value) {
  Index &= 0x7F;
  if (IsTimeRegister(Index)) {
    Fatal("RTC: register 0x%02X follows the clock; set the time with Clock().SetStartTime", Index);
  }
  Ram_[Index] = Value;
}

}  // namespace hostenv
