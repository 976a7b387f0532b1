/*
 * The CPU architectural protocol over the virtual clock. Only GetTimerValue is modelled: it reads
 * the time-stamp counter from the clock the device was bound to. Every other member aborts with
 * its name. BindCpu must run before use, since This is cast back to CpuDevice to find the clock.
 */
#include "sim/uefi/Cpu.h"

#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

EFI_STATUS EFIAPI GetTimerValue(EFI_CPU_ARCH_PROTOCOL* This, UINT32 TimerIndex, UINT64* TimerValue,
                                UINT64* TimerPeriod) {
  if (This == nullptr) {
    Fatal("Cpu.GetTimerValue called with a null This");
  }
  // Only timer index 0 exists, and TimerValue is required while TimerPeriod is optional.
  if (TimerIndex != 0 || TimerValue == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *TimerValue = reinterpret_cast<CpuDevice*>(This)->Clock->Tsc();
  // The period is in femtoseconds: 10^15 / (2 * 10^9) gives 500000 fs per tick.
  if (TimerPeriod != nullptr) {
    *TimerPeriod = kTscPeriodFemtoseconds;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MissingFlushDataCache(EFI_CPU_ARCH_PROTOCOL*, EFI_PHYSICAL_ADDRESS, UINT64, EFI_CPU_FLUSH_TYPE) {
  NotImplemented("Cpu.FlushDataCache");
}
EFI_STATUS EFIAPI MissingEnableInterrupt(EFI_CPU_ARCH_PROTOCOL*) { NotImplemented("Cpu.EnableInterrupt"); }
EFI_STATUS EFIAPI MissingDisableInterrupt(EFI_CPU_ARCH_PROTOCOL*) { NotImplemented("Cpu.DisableInterrupt"); }
EFI_STATUS EFIAPI MissingGetInterruptState(EFI_CPU_ARCH_PROTOCOL*, BOOLEAN*) {
  NotImplemented("Cpu.GetInterruptState");
}
EFI_STATUS EFIAPI MissingInit(EFI_CPU_ARCH_PROTOCOL*, EFI_CPU_INIT_TYPE) { NotImplemented("Cpu.Init"); }
EFI_STATUS EFIAPI MissingRegisterInterruptHandler(EFI_CPU_ARCH_PROTOCOL*, INTN, VOID*) {
  NotImplemented("Cpu.RegisterInterruptHandler");
}
EFI_STATUS EFIAPI MissingSetMemoryAttributes(EFI_CPU_ARCH_PROTOCOL*, EFI_PHYSICAL_ADDRESS, UINT64, UINT64) {
  NotImplemented("Cpu.SetMemoryAttributes");
}

}  // namespace

void BindCpu(CpuDevice* Device, const VirtualClock* Clock) {
  // Initializers follow the protocol's member order. The trailing 1 is the timer count, matching
  // the single index GetTimerValue accepts.
  Device->Protocol = EFI_CPU_ARCH_PROTOCOL{MissingFlushDataCache,
                                           MissingEnableInterrupt,
                                           MissingDisableInterrupt,
                                           MissingGetInterruptState,
                                           MissingInit,
                                           MissingRegisterInterruptHandler,
                                           GetTimerValue,
                                           MissingSetMemoryAttributes,
                                           1,
                                           4};
  // The clock is held as const, so the protocol can read time but never advance it.
  Device->Clock = Clock;
}

}  // namespace hostenv
