/*
 * Measures elapsed time: StartTimer looks up the counter rate and records the start count, then
 * SampleTimer stores the milliseconds since that start in a slot.
 */
#include "driver/core/Timer.h"

#include "base/BaseLib.h"
#include "base/BaseMemory.h"
#include "base/UefiGlobals.h"
#include "base/UefiLib.h"
#include "uefi/Protocol/Cpu.h"

TIMER_STATE gTimer;

#define FEMTOSECONDS_PER_MS 1000000000000ull

VOID ResetTimer() { gTimer = TIMER_STATE{}; }

VOID StartTimer() {
  // Cleared first, so a failed lookup leaves the rate at 0 and every later reading at 0.
  ZeroMem(gTimer.Slots, sizeof(gTimer.Slots));
  gTimer.TicksPerMs = 0;
  EFI_CPU_ARCH_PROTOCOL* cpu = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiCpuArchProtocolGuid, NULL, (VOID**)&cpu)) || cpu == NULL) {
    Print(u"Locate protocol failed\r\n");
    return;
  }
  UINT64 value = 0;
  UINT64 period = 0;
  // A period of 0 would give no rate at all; the readings then stay 0.
  if (!EFI_ERROR(cpu->GetTimerValue(cpu, 0, &value, &period)) && period != 0) {
    // The period is in femtoseconds: 1,000,000 fs, one nanosecond, gives 1,000,000 ticks per
    // millisecond.
    gTimer.TicksPerMs = FEMTOSECONDS_PER_MS / period;
  }
  gTimer.StartTicks = AsmReadTsc();
}

VOID SampleTimer(UINT8 Slot) {
  if (gTimer.TicksPerMs == 0) {
    gTimer.Slots[Slot] = 0;
    return;
  }
  gTimer.Slots[Slot] = (UINT32)((AsmReadTsc() - gTimer.StartTicks) / gTimer.TicksPerMs);
}

UINT32 TimerSlot(UINT8 Slot) { return gTimer.Slots[Slot]; }

VOID DelayMs(UINT32 Count) {
  for (UINT32 i = 0; i < Count; i++) {
    // Each stall is 1000 microseconds, one millisecond.
    gBS->Stall(1000);
  }
}
