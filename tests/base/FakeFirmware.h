// A small stand-in for the firmware, enough for the library layer: a
// console whose OutputString calls are recorded, pool services over the
// host heap, and page services over one fixed page block whose address is
// known to the test. Every other service slot is empty: a call through one
// crashes the test at once. One instance at a time; it installs itself
// with UefiLibInitialize and clears the globals when it goes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/UefiGlobals.h"
#include "uefi/Protocol/SimpleTextOut.h"

class FakeFirmware {
 public:
  static constexpr UINTN kPageBlockPages = 4;

  struct PageRequest {
    EFI_ALLOCATE_TYPE Type;
    EFI_MEMORY_TYPE MemoryType;
    UINTN Pages;
    EFI_PHYSICAL_ADDRESS Memory;
  };

  FakeFirmware();
  ~FakeFirmware();

  // Each OutputString call, in order.
  std::vector<std::u16string> ConsoleWrites;
  // Pool calls: sizes asked for, pool types, buffers freed.
  std::vector<UINTN> PoolSizes;
  std::vector<EFI_MEMORY_TYPE> PoolTypes;
  std::vector<VOID*> PoolFreed;
  bool FailPool = false;
  std::vector<PageRequest> PageRequests;
  std::vector<std::pair<EFI_PHYSICAL_ADDRESS, UINTN>> PagesFreed;

  // The page block handed out by AllocatePages, and its last byte.
  UINT8* PageBlock();
  EFI_PHYSICAL_ADDRESS PageBlockLast();

  EFI_HANDLE ImageHandle() { return (EFI_HANDLE)&st_; }
  EFI_SYSTEM_TABLE* SystemTable() { return &st_; }
  EFI_BOOT_SERVICES* BootServices() { return &bs_; }
  EFI_RUNTIME_SERVICES* RuntimeServices() { return &rt_; }
  VOID RemoveConsole() { st_.ConOut = nullptr; }

 private:
  EFI_SYSTEM_TABLE st_{};
  EFI_BOOT_SERVICES bs_{};
  EFI_RUNTIME_SERVICES rt_{};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL conOut_{};
  alignas(4096) UINT8 pages_[kPageBlockPages * 4096];
};
