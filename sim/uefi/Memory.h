// Pages and pool from the arena, as the boot services hand them out:
// pages are taken from the top of the arena downwards (AllocateMaxAddress
// keeps the last byte at or below the limit), pool blocks are 8-byte
// aligned and followed by a poisoned red zone. In test builds new memory is
// filled with kFreshByte, never zero, as firmware memory is not cleared
// either (kTestMemory in Arena.h).
#pragma once
#include <map>
#include <vector>

#include "uefi/UefiSpec.h"

namespace hostenv {

constexpr UINT8 kFreshByte = 0xAF;

struct PageAllocation {
  EFI_PHYSICAL_ADDRESS Address;
  UINT64 Pages;
  EFI_MEMORY_TYPE Type;
};

struct PoolAllocation {
  EFI_PHYSICAL_ADDRESS Address;
  UINTN Size;
  EFI_MEMORY_TYPE Type;
};

class MemoryManager {
 public:
  MemoryManager() = default;
  MemoryManager(const MemoryManager&) = delete;
  MemoryManager& operator=(const MemoryManager&) = delete;

  // The boot services, with their statuses.
  EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                           EFI_PHYSICAL_ADDRESS* Memory);
  EFI_STATUS FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer);
  // An unknown pointer is a fault in the caller and aborts.
  EFI_STATUS FreePool(VOID* Buffer);
  EFI_STATUS GetMemoryMap(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap, UINTN* MapKey,
                          UINTN* DescriptorSize, UINT32* DescriptorVersion) const;

  // The environment's own memory (tables, loaded images): not counted as a
  // caller's allocation, never failed by the hooks, aborts when exhausted.
  VOID* AllocateOwnPages(UINT64 Pages, EFI_MEMORY_TYPE Type);
  VOID FreeOwnPages(VOID* Address);
  // Pool that the environment allocates on a caller's behalf and that the
  // caller frees (LocateHandleBuffer and the like); NULL when out of memory.
  VOID* AllocatePoolFor(UINTN Size);

  // Test hooks. The Nth boot-service allocation from now (1 = the next),
  // or every one of at least Bytes, fails with EFI_OUT_OF_RESOURCES.
  void FailNthAllocation(UINT64 N);
  void FailAllocationsOfAtLeast(UINT64 Bytes);
  void ClearAllocationFailures();
  // What callers allocated through the boot services and still hold.
  std::vector<PageAllocation> OutstandingPages() const;
  std::vector<PoolAllocation> OutstandingPool() const;
  // Boot-service allocations (pages and pool) asked for so far, failed ones
  // included.
  UINT64 AllocationCount() const { return Allocations_; }
  // TRUE when Buffer is the start of a live pool block.
  bool IsPool(const VOID* Buffer) const;
  // Bytes callers hold (pool sizes as asked plus whole pages), and the
  // most they held at once since the last ResetPeak.
  UINT64 HeldBytes() const { return Held_; }
  UINT64 PeakHeldBytes() const { return Peak_; }
  void ResetPeak() { Peak_ = Held_; }

 private:
  enum class Owner { Caller, PoolSegment, Environment };
  struct Block {
    UINT64 Pages;
    EFI_MEMORY_TYPE Type;
    Owner By;
  };
  struct FreeChunk {
    UINT64 Size;
    UINT64 Segment;
  };
  struct PoolBlock {
    UINTN Size;
    UINT64 ChunkSize;
    UINT64 Segment;
    EFI_MEMORY_TYPE Type;
  };

  bool ShouldFail(UINT64 Bytes);
  bool FindFree(UINT64 Pages, UINT64 Limit, UINT64* Address) const;
  bool RangeIsFree(UINT64 Address, UINT64 Pages) const;
  void Take(UINT64 Address, UINT64 Pages, EFI_MEMORY_TYPE Type, Owner By);
  EFI_STATUS Release(UINT64 Address, UINT64 Pages, Owner By);
  VOID* PoolAllocate(EFI_MEMORY_TYPE Type, UINTN Size);
  bool NewSegment(EFI_MEMORY_TYPE Type, UINT64 Bytes);
  void ReturnChunk(UINT64 Address, UINT64 Size, UINT64 Segment);
  void Hold(UINT64 Bytes);

  std::map<UINT64, Block> Blocks_;
  std::map<UINT64, FreeChunk> FreeChunks_;
  std::map<UINT64, PoolBlock> Pool_;
  UINT64 MapKey_ = 1;
  UINT64 Allocations_ = 0;
  UINT64 FailAt_ = 0;
  UINT64 FailFromBytes_ = 0;
  UINT64 Held_ = 0;
  UINT64 Peak_ = 0;
};

}  // namespace hostenv
