// Millisecond timing from the time-stamp counter, whose rate the CPU
// architectural protocol gives; 256 slots hold readings in milliseconds.
#pragma once
#include "uefi/UefiBaseType.h"

#define TIMER_SLOTS 256

struct TIMER_STATE {
  // Counter ticks per millisecond; 0 while the rate is unknown, and then
  // every reading is 0.
  UINT64 TicksPerMs = 0;
  UINT64 StartTicks = 0;
  UINT32 Slots[TIMER_SLOTS] = {};
};

extern TIMER_STATE gTimer;

VOID ResetTimer();

VOID StartTimer();
// Stores the milliseconds since StartTimer in the slot.
VOID SampleTimer(UINT8 Slot);
UINT32 TimerSlot(UINT8 Slot);
VOID DelayMs(UINT32 Count);
