// The CPU architectural protocol: timer 0 is the time-stamp counter, with
// its period in femtoseconds. Every other member aborts with its name.
#pragma once
#include "sim/uefi/Clock.h"
#include "uefi/Protocol/Cpu.h"

namespace hostenv {

struct CpuDevice {
  EFI_CPU_ARCH_PROTOCOL Protocol;  // first: This points here
  const VirtualClock* Clock;
};

void BindCpu(CpuDevice* Device, const VirtualClock* Clock);

}  // namespace hostenv
