/*
 * Joins MachineModel to the hw/ layer: the constructor fills a seam of plain functions, each
 * carrying this model as its context, and installs it. The destructor puts back whatever seam was
 * installed before, so models must be destroyed in reverse order of creation. Port accesses are
 * dispatched through a map of read/write handler pairs, with the RTC claiming its index and data
 * ports, and any port with no handler is recorded. Physical reads are served from the legacy
 * array, the arena, or placed bytes, in that order.
 */
#include "sim/uefi/Machine.h"

#include <cstring>

#include "sim/uefi/Arena.h"
#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

// Example: Width 2 gives (1 << 16) - 1 = 0xFFFF. Widths of 4 or more return the full mask
// directly, because shifting a 32-bit value by 32 is undefined.
UINT32 WidthMask(UINT8 Width) { return Width >= 4 ? 0xFFFFFFFFu : (1u << (Width * 8)) - 1; }

// The seam functions are plain C-style callbacks, so each one recovers the model from the context
// pointer stored in Seam_.
MachineModel& Self(void* Context) { return *static_cast<MachineModel*>(Context); }

UINT32 SeamIoRead(void* Context, UINT16 Port, UINT8 Width) { return Self(Context).IoRead(Port, Width); }
void SeamIoWrite(void* Context, UINT16 Port, UINT8 Width, UINT32 Value) { Self(Context).IoWrite(Port, Width, Value); }
BOOLEAN SeamReadPhysical(void* Context, UINT64 Address, void* Buffer, UINTN Length) {
  return Self(Context).ReadPhysical(Address, Buffer, Length) ? TRUE : FALSE;
}
UINT64 SeamReadTsc(void* Context) { return Self(Context).Tsc(); }
void SeamTriggerSmi(void* Context, HW_SMI_REGISTERS* Registers) { Self(Context).TriggerSmi(Registers); }
void SeamSettle(void* Context, UINT32 Steps) { Self(Context).Settle(Steps); }

}  // namespace

// Seam_ and Previous_ are the last members declared, so the seam is installed only after the
// clock, RTC and maps are already constructed.
MachineModel::MachineModel(VirtualClock& Clock, std::function<UINT16()> SmiPort)
    : Clock_(Clock),
      SmiPort_(std::move(SmiPort)),
      Rtc_(Clock),
      Seam_{this, SeamIoRead, SeamIoWrite, SeamReadPhysical, SeamReadTsc, SeamTriggerSmi, SeamSettle},
      Previous_(HwHostSimInstall(&Seam_)) {
  // The RTC ports carry one byte: a read returns the register widened to 32 bits, and a write
  // keeps only the low byte of the value.
  SetPortHandler(
      RtcModel::kIndexPort, [this](UINT8) { return static_cast<UINT32>(Rtc_.Index()); },
      [this](UINT8, UINT32 Value) { Rtc_.WriteIndex(static_cast<UINT8>(Value)); });
  SetPortHandler(
      RtcModel::kDataPort, [this](UINT8) { return static_cast<UINT32>(Rtc_.ReadData()); },
      [this](UINT8, UINT32 Value) { Rtc_.WriteData(static_cast<UINT8>(Value)); });
}

MachineModel::~MachineModel() { HwHostSimInstall(Previous_); }

void MachineModel::SetPortHandler(UINT16 Port, PortRead Read, PortWrite Write) {
  // IoRead and IoWrite call both handlers without checking them first, so a port needs both a read
  // and a write handler.
  if (!Read || !Write) {
    Fatal("SetPortHandler(0x%04X) needs both a read and a write handler", Port);
  }
  Ports_[Port] = Handlers{std::move(Read), std::move(Write)};
}

void MachineModel::SetPortValue(UINT16 Port, UINT32 Value) {
  Values_[Port] = Value;
  // The handlers read and write Values_[Port] rather than a captured copy, so each write is seen
  // by later reads. Calling this again replaces both the value and the handlers.
  SetPortHandler(
      Port, [this, Port](UINT8) { return Values_[Port]; },
      [this, Port](UINT8, UINT32 Written) { Values_[Port] = Written; });
}

UINT32 MachineModel::IoRead(UINT16 Port, UINT8 Width) {
  auto It = Ports_.find(Port);
  if (It == Ports_.end()) {
    // The recorded value is the all-ones result the read returns, for example 0xFF for a one-byte
    // read.
    UnclaimedReads_.push_back(PortAccess{Port, Width, WidthMask(Width)});
    return WidthMask(Width);
  }
  // A handler's result is masked to the access width: returning 0x1234 to a one-byte read yields
  // 0x34.
  return It->second.Read(Width) & WidthMask(Width);
}

void MachineModel::IoWrite(UINT16 Port, UINT8 Width, UINT32 Value) {
  // The value is masked before it is recorded or handed on, so handlers never see bits above the
  // access width.
  Value &= WidthMask(Width);
  auto It = Ports_.find(Port);
  if (It == Ports_.end()) {
    UnclaimedWrites_.push_back(PortAccess{Port, Width, Value});
    return;
  }
  It->second.Write(Width, Value);
}

void MachineModel::TriggerSmi(HW_SMI_REGISTERS* Registers) {
  if (Registers == nullptr) {
    Fatal("HwTriggerSmi called with no register block");
  }
  // The port is fetched anew on every trigger and compared with only the low 16 bits of EDX: EDX
  // 0x12340052 matches port 0x0052.
  if (static_cast<UINT16>(Registers->Edx) != SmiPort_() || !Smi_) {
    return;
  }
  ++SmisHandled_;
  Smi_(*Registers);
}

void MachineModel::Settle(UINT32 Steps) {
  // Example: 1000 steps add 3000 ns to both the running settle total and the clock.
  const UINT64 Nanoseconds = UINT64(Steps) * kSettleStepNanoseconds;
  SettledNanoseconds_ += Nanoseconds;
  Clock_.AdvanceNanoseconds(Nanoseconds);
}

void MachineModel::SetPhysicalBytes(UINT64 Address, const std::vector<UINT8>& Bytes) {
  for (UINTN i = 0; i < Bytes.size(); i++) {
    const UINT64 at = Address + i;
    // The address wrapping past the top of the 64-bit space is the only way that at can fall below
    // Address.
    if (at < Address) {
      Fatal("SetPhysicalBytes: 0x%llX + %zu passes the top of the address space",
            static_cast<unsigned long long>(Address), Bytes.size());
    }
    // The range is tested as an offset from the base, so at + 1 is never formed and cannot
    // overflow.
    if (at >= kLegacyBase && at - kLegacyBase < kLegacySize) {
      Legacy_[at - kLegacyBase] = Bytes[i];
    } else if (ArenaContains(at, 1)) {
      Fatal("SetPhysicalBytes: 0x%llX lies in the allocation arena", static_cast<unsigned long long>(at));
    } else {
      Placed_[at] = Bytes[i];
    }
  }
}

bool MachineModel::ReadPhysical(UINT64 Address, VOID* Buffer, UINTN Length) const {
  if (Buffer == nullptr) {
    return false;
  }
  // Length is checked first so that kLegacySize - Length cannot underflow. Example: Address
  // 0xFFFF0 with Length 0x10 gives an offset of 0x1FFF0, which equals 0x20000 - 0x10, so the read
  // ends exactly at 0xFFFFF.
  if (Address >= kLegacyBase && Length <= kLegacySize && Address - kLegacyBase <= kLegacySize - Length) {
    std::memcpy(Buffer, Legacy_.data() + (Address - kLegacyBase), Length);
    return true;
  }
  if (ArenaContains(Address, Length)) {
    ArenaRead(Address, Buffer, Length);
    return true;
  }
  // Placed bytes, where every byte asked for was placed (the legacy area
  // may hold the first or last of them).
  if (Placed_.empty() || Length > Placed_.size() + kLegacySize || Address + Length < Address) {
    return false;
  }
  // The bytes are staged first so that Buffer is left untouched when any byte turns out to be
  // missing.
  std::vector<UINT8> bytes(Length);
  for (UINTN i = 0; i < Length; i++) {
    const UINT64 at = Address + i;
    auto placed = Placed_.find(at);
    if (placed != Placed_.end()) {
      bytes[i] = placed->second;
    } else if (at >= kLegacyBase && at - kLegacyBase < kLegacySize) {
      bytes[i] = Legacy_[at - kLegacyBase];
    } else {
      return false;
    }
  }
  std::memcpy(Buffer, bytes.data(), Length);
  return true;
}

}  // namespace hostenv
