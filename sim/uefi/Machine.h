// The simulated machine behind hw/ (installed through HwHostSimInstall for
// the environment's lifetime): the I/O port space with the RTC at
// 0x70/0x71 and test-owned ports, the SMI routed on the FADT's command
// port, and physical memory (the legacy BIOS area, the arena and placed
// bytes).
#pragma once
#include <array>
#include <functional>
#include <map>
#include <vector>

#include "hw/HostSimMachine.h"
#include "sim/uefi/Rtc.h"

namespace hostenv {

struct PortAccess {
  UINT16 Port;
  UINT8 Width;  // bytes: 1, 2 or 4
  UINT32 Value;
};

class MachineModel {
 public:
  static constexpr UINT32 kLegacyBase = 0xE0000;
  static constexpr UINT32 kLegacySize = 0x20000;

  using PortRead = std::function<UINT32(UINT8 Width)>;
  using PortWrite = std::function<void(UINT8 Width, UINT32 Value)>;
  using SmiHandler = std::function<void(HW_SMI_REGISTERS& Registers)>;

  // One step of the settle count-down after an SMI on the modelled 2 GHz
  // IA-32 machine: a decrement of a memory word, a compare and a branch,
  // bound by the store-to-load round trip of about six cycles.
  static constexpr UINT64 kSettleStepNanoseconds = 3;

  // SmiPort names the port an SMI listens on, read at each trigger.
  MachineModel(VirtualClock& Clock, std::function<UINT16()> SmiPort);
  ~MachineModel();
  MachineModel(const MachineModel&) = delete;
  MachineModel& operator=(const MachineModel&) = delete;

  // Ports. A port nobody claims reads as all ones; its accesses are kept.
  void SetPortHandler(UINT16 Port, PortRead Read, PortWrite Write);
  // A plain register: reads give the last value set or written.
  void SetPortValue(UINT16 Port, UINT32 Value);
  UINT32 IoRead(UINT16 Port, UINT8 Width);
  void IoWrite(UINT16 Port, UINT8 Width, UINT32 Value);
  const std::vector<PortAccess>& UnclaimedReads() const { return UnclaimedReads_; }
  const std::vector<PortAccess>& UnclaimedWrites() const { return UnclaimedWrites_; }

  // The SMI: a trigger whose DX is the SMI command port calls the handler
  // (the simulated BIOS); any other port, or no handler, leaves the
  // registers as they were, as hardware without a listener does.
  void SetSmiHandler(SmiHandler Handler) { Smi_ = std::move(Handler); }
  void TriggerSmi(HW_SMI_REGISTERS* Registers);
  UINT64 SmisHandled() const { return SmisHandled_; }
  // The settle wait: Steps x kSettleStepNanoseconds pass on the clock.
  void Settle(UINT32 Steps);
  // The virtual time all settle waits took so far: what a test takes off
  // the clock to see the waits of the code under test alone.
  UINT64 SettledNanoseconds() const { return SettledNanoseconds_; }

  // Physical memory: the legacy BIOS area 0xE0000-0xFFFFF, the arena and
  // the bytes a test or a profile places elsewhere.
  std::array<UINT8, kLegacySize>& LegacyBiosArea() { return Legacy_; }
  // Bytes at Address: those in the legacy area are written there, the
  // rest become readable memory of their own. The arena belongs to the
  // allocations: bytes there are a set-up fault.
  void SetPhysicalBytes(UINT64 Address, const std::vector<UINT8>& Bytes);
  bool ReadPhysical(UINT64 Address, VOID* Buffer, UINTN Length) const;

  RtcModel& Rtc() { return Rtc_; }
  UINT64 Tsc() const { return Clock_.Tsc(); }

 private:
  struct Handlers {
    PortRead Read;
    PortWrite Write;
  };

  VirtualClock& Clock_;
  std::function<UINT16()> SmiPort_;
  RtcModel Rtc_;
  std::map<UINT16, Handlers> Ports_;
  std::map<UINT16, UINT32> Values_;
  std::vector<PortAccess> UnclaimedReads_;
  std::vector<PortAccess> UnclaimedWrites_;
  SmiHandler Smi_;
  UINT64 SmisHandled_ = 0;
  UINT64 SettledNanoseconds_ = 0;
  std::array<UINT8, kLegacySize> Legacy_{};
  std::map<UINT64, UINT8> Placed_;
  HW_HOST_SIM_MACHINE Seam_;
  const HW_HOST_SIM_MACHINE* Previous_;
};

}  // namespace hostenv
