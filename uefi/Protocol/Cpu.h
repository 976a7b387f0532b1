// EFI_CPU_ARCH_PROTOCOL (UEFI Platform Initialization specification, DXE
// architectural protocols). The system reads only the timer period.
#pragma once
#include "uefi/UefiBaseType.h"

// Located as an architectural protocol to reach GetTimerValue.
#define EFI_CPU_ARCH_PROTOCOL_GUID \
  { 0x26BACCB1, 0x6F42, 0x11D4, { 0xBC, 0xE7, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81 } }

struct EFI_CPU_ARCH_PROTOCOL;

// Selects what FlushDataCache does over Start to Start + Length: write back and invalidate, write
// back only, or invalidate only.
enum EFI_CPU_FLUSH_TYPE { EfiCpuFlushTypeWriteBackInvalidate, EfiCpuFlushTypeWriteBack, EfiCpuFlushTypeInvalidate };
enum EFI_CPU_INIT_TYPE { EfiCpuInit };

typedef EFI_STATUS(EFIAPI* EFI_CPU_FLUSH_DATA_CACHE)(EFI_CPU_ARCH_PROTOCOL* This, EFI_PHYSICAL_ADDRESS Start,
                                                     UINT64 Length, EFI_CPU_FLUSH_TYPE FlushType);
// EnableInterrupt and DisableInterrupt switch processor interrupts on and off; GetInterruptState
// reports the current setting in *State.
typedef EFI_STATUS(EFIAPI* EFI_CPU_ENABLE_INTERRUPT)(EFI_CPU_ARCH_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_CPU_DISABLE_INTERRUPT)(EFI_CPU_ARCH_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_CPU_GET_INTERRUPT_STATE)(EFI_CPU_ARCH_PROTOCOL* This, BOOLEAN* State);
typedef EFI_STATUS(EFIAPI* EFI_CPU_INIT)(EFI_CPU_ARCH_PROTOCOL* This, EFI_CPU_INIT_TYPE InitType);
typedef EFI_STATUS(EFIAPI* EFI_CPU_REGISTER_INTERRUPT_HANDLER)(EFI_CPU_ARCH_PROTOCOL* This, INTN InterruptType,
                                                               VOID* InterruptHandler);
// TimerPeriod is in femtoseconds per tick of TimerValue.
typedef EFI_STATUS(EFIAPI* EFI_CPU_GET_TIMER_VALUE)(EFI_CPU_ARCH_PROTOCOL* This, UINT32 TimerIndex,
                                                    UINT64* TimerValue, UINT64* TimerPeriod);
typedef EFI_STATUS(EFIAPI* EFI_CPU_SET_MEMORY_ATTRIBUTES)(EFI_CPU_ARCH_PROTOCOL* This,
                                                          EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length,
                                                          UINT64 Attributes);

struct EFI_CPU_ARCH_PROTOCOL {
  EFI_CPU_FLUSH_DATA_CACHE FlushDataCache;
  EFI_CPU_ENABLE_INTERRUPT EnableInterrupt;
  EFI_CPU_DISABLE_INTERRUPT DisableInterrupt;
  EFI_CPU_GET_INTERRUPT_STATE GetInterruptState;
  EFI_CPU_INIT Init;
  EFI_CPU_REGISTER_INTERRUPT_HANDLER RegisterInterruptHandler;
  // With a TimerPeriod of 1,000,000 fs (1 ns per tick), 3000 ticks of TimerValue are 3,000,000,000
  // fs, that is 3 µs; the difference between two reads gives the elapsed time.
  EFI_CPU_GET_TIMER_VALUE GetTimerValue;
  EFI_CPU_SET_MEMORY_ATTRIBUTES SetMemoryAttributes;
  // NumberOfTimers bounds the TimerIndex passed to GetTimerValue.
  UINT32 NumberOfTimers;
  // The alignment in bytes that DMA buffers need.
  UINT32 DmaBufferAlignment;
};
// Six 4-byte function pointers precede GetTimerValue on IA-32, hence 24; eight pointers followed
// by two UINT32 counts give 40.
UEFI_IA32_LAYOUT(OFFSET_OF(EFI_CPU_ARCH_PROTOCOL, GetTimerValue) == 24);
UEFI_IA32_LAYOUT(sizeof(EFI_CPU_ARCH_PROTOCOL) == 40);

inline constexpr EFI_GUID gEfiCpuArchProtocolGuid = EFI_CPU_ARCH_PROTOCOL_GUID;
