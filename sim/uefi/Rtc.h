// The RTC and its CMOS RAM behind ports 0x70 (index) and 0x71 (data).
// The time registers (seconds 0, minutes 2, hours 4, weekday 6, day 7,
// month 8, year 9 and the century register the FADT names) read the
// environment's clock in the format status register B selects: bit 2 set
// for binary, else BCD; bit 1 set for 24-hour, else 12-hour with bit 7 for
// PM. Status A reads with no update in progress; reading C clears it; D
// reports valid RAM in bit 7 and keeps a day-of-month alarm in bits 0-5.
// The alarm registers 1, 3, 5 and the rest of the RAM hold what is written.
// Setting the clock through CMOS is not modelled and aborts.
#pragma once
#include "sim/uefi/Clock.h"

namespace hostenv {

class RtcModel {
 public:
  static constexpr UINT16 kIndexPort = 0x70;
  static constexpr UINT16 kDataPort = 0x71;
  static constexpr UINT8 kStatusA = 0x0A;
  static constexpr UINT8 kStatusB = 0x0B;
  static constexpr UINT8 kStatusC = 0x0C;
  static constexpr UINT8 kStatusD = 0x0D;

  explicit RtcModel(const VirtualClock& Clock);

  // Port behaviour. Bit 7 of the index disables NMI and is not part of it.
  void WriteIndex(UINT8 Value) { Index_ = Value & 0x7F; }
  UINT8 Index() const { return Index_; }
  UINT8 ReadData();
  void WriteData(UINT8 Value);

  // Test view: a register as the next read would give it (without the
  // side effect on C), and a register set directly (status B, alarms).
  UINT8 Register(UINT8 Index) const;
  void SetRegister(UINT8 Index, UINT8 Value);
  void SetCenturyIndex(UINT8 Index) { CenturyIndex_ = Index & 0x7F; }

 private:
  bool IsTimeRegister(UINT8 Index) const;
  UINT8 Encode(UINT32 Value) const;

  const VirtualClock& Clock_;
  UINT8 Ram_[128] = {};
  UINT8 Index_ = 0;
  UINT8 CenturyIndex_ = 0x32;
};

}  // namespace hostenv
