/*
 * Allocates pages from the arena and tracks them in Blocks_, keyed by start address, with each
 * block owned by the caller, the environment, or the pool. Page searches run from high addresses
 * down. Pool requests are carved first-fit from pool segments of at least 64 KiB; each chunk is
 * rounded to 8 bytes plus a 16-byte red zone, and freed chunks merge with free neighbours in the
 * same segment, which is released once it is wholly free. Every change to Blocks_ bumps MapKey_.
 * Injected failures (ShouldFail) apply only to AllocatePages and AllocatePool.
 */
#include "sim/uefi/Memory.h"

#include <algorithm>
#include <cstring>

#include "sim/uefi/Arena.h"
#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

constexpr UINT64 kPageSize = EFI_PAGE_SIZE;
constexpr UINT64 kRedZone = 16;
constexpr UINT64 kSegmentBytes = 64 * 1024;
constexpr UINT64 kMemoryWriteBack = 0x0000000000000008ull;
constexpr UINT64 kMemoryRuntime = 0x8000000000000000ull;
constexpr UINT64 kLegacyStart = 0xE0000;
// 0x20000 bytes of 4096-byte pages gives 32 pages.
constexpr UINT64 kLegacyPages = 0x20000 / kPageSize;

// Example: RoundUp(100, 8) = 104.
UINT64 RoundUp(UINT64 Value, UINT64 Unit) { return (Value + Unit - 1) / Unit * Unit; }

// Conventional and persistent memory are what allocations are taken from,
// never what they are tagged with; the OEM and OS ranges are open.
bool IsAllocatableType(EFI_MEMORY_TYPE Type) {
  const UINT32 Value = static_cast<UINT32>(Type);
  // Types at 0x70000000 and above are accepted whatever their value.
  if (Value >= 0x70000000) {
    return true;
  }
  return Value < EfiMaxMemoryType && Type != EfiConventionalMemory && Type != EfiPersistentMemory;
}

// Freed ranges at least this large go back to the kernel outside test
// builds: what a run held at its peak is not held on to after it.
constexpr UINT64 kDiscardBytes = 1024 * 1024;

// In test builds the bytes are set to kFreshByte, so code that reads memory it never wrote sees
// that value rather than zeros.
void Fill(UINT64 Address, UINT64 Length) {
  ArenaUnpoison(Address, Length);
  if (kTestMemory) {
    std::memset(ArenaPointer(Address), kFreshByte, Length);
  }
}

}  // namespace

// Every call counts, even one whose request later fails. Example: with Allocations_ at 10,
// FailNthAllocation(3) sets FailAt_ to 13, so calls 11 and 12 succeed and call 13 fails once. The
// size threshold stays in force until it is cleared.
bool MemoryManager::ShouldFail(UINT64 Bytes) {
  ++Allocations_;
  if (FailAt_ != 0 && Allocations_ == FailAt_) {
    FailAt_ = 0;
    return true;
  }
  return FailFromBytes_ != 0 && Bytes >= FailFromBytes_;
}

void MemoryManager::FailNthAllocation(UINT64 N) { FailAt_ = N == 0 ? 0 : Allocations_ + N; }
void MemoryManager::FailAllocationsOfAtLeast(UINT64 Bytes) { FailFromBytes_ = Bytes; }
void MemoryManager::ClearAllocationFailures() {
  FailAt_ = 0;
  FailFromBytes_ = 0;
}

bool MemoryManager::FindFree(UINT64 Pages, UINT64 Limit, UINT64* Address) const {
  const UINT64 Size = Pages * kPageSize;
  // Any limit at or above the top of the arena means no limit, which also keeps ~0 + 1 from
  // wrapping. Otherwise Limit + 1 is rounded down to a page: Limit 0x1FFFFF gives a ceiling of
  // 0x200000.
  const UINT64 Ceiling = Limit >= kArenaEnd - 1 ? kArenaEnd : (Limit + 1) & ~(kPageSize - 1);
  UINT64 GapEnd = kArenaEnd;
  for (auto It = Blocks_.rbegin();; ++It) {
    // This walks the gaps from the top down; below the lowest block the gap reaches down to
    // kArenaBase.
    const UINT64 GapStart = It == Blocks_.rend() ? kArenaBase : It->first + It->second.Pages * kPageSize;
    const UINT64 Top = std::min(GapEnd, Ceiling);
    // The first test prevents unsigned underflow when the ceiling lies below this gap. A fit is
    // placed at the top of the gap, so the result is the highest room available.
    if (Top >= GapStart && Top - GapStart >= Size) {
      *Address = Top - Size;
      return true;
    }
    if (It == Blocks_.rend()) {
      return false;
    }
    GapEnd = It->first;
  }
}

bool MemoryManager::RangeIsFree(UINT64 Address, UINT64 Pages) const {
  const UINT64 End = Address + Pages * kPageSize;
  auto It = Blocks_.lower_bound(End);
  if (It == Blocks_.begin()) {
    return true;
  }
  --It;
  // Blocks never overlap, so only the last block starting before End can reach into the range.
  return It->first + It->second.Pages * kPageSize <= Address;
}

void MemoryManager::Take(UINT64 Address, UINT64 Pages, EFI_MEMORY_TYPE Type, Owner By) {
  Blocks_[Address] = Block{Pages, Type, By};
  // Pool segments are not filled here, because PoolAllocate fills each chunk as it hands it out.
  if (By != Owner::PoolSegment) {
    Fill(Address, Pages * kPageSize);
  }
  // A key taken from GetMemoryMap earlier stops matching after any change.
  ++MapKey_;
}

EFI_STATUS MemoryManager::Release(UINT64 Address, UINT64 Pages, Owner By) {
  const UINT64 End = Address + Pages * kPageSize;
  // The first pass only checks that the range is covered gap-free by blocks of this owner, so a
  // failure changes nothing.
  for (UINT64 At = Address; At < End;) {
    auto It = Blocks_.upper_bound(At);
    if (It == Blocks_.begin()) {
      return EFI_NOT_FOUND;
    }
    --It;
    const UINT64 BlockEnd = It->first + It->second.Pages * kPageSize;
    if (BlockEnd <= At || It->second.By != By) {
      return EFI_NOT_FOUND;
    }
    At = BlockEnd;
  }
  // Firmware frees any whole pages of an allocation: split at both ends.
  for (UINT64 At = Address; At < End;) {
    auto It = std::prev(Blocks_.upper_bound(At));
    const UINT64 Start = It->first;
    const Block Old = It->second;
    const UINT64 BlockEnd = Start + Old.Pages * kPageSize;
    Blocks_.erase(It);
    if (Start < Address) {
      Blocks_[Start] = Block{(Address - Start) / kPageSize, Old.Type, Old.By};
    }
    if (BlockEnd > End) {
      Blocks_[End] = Block{(BlockEnd - End) / kPageSize, Old.Type, Old.By};
    }
    At = BlockEnd;
  }
  ArenaPoison(Address, End - Address);
  // In non-test builds, ranges of 1 MiB or more are also returned to the system.
  if (!kTestMemory && End - Address >= kDiscardBytes) {
    ArenaDiscard(Address, End - Address);
  }
  ++MapKey_;
  return EFI_SUCCESS;
}

EFI_STATUS MemoryManager::AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                        EFI_PHYSICAL_ADDRESS* Memory) {
  if (Memory == nullptr || static_cast<UINT32>(Type) >= MaxAllocateType || !IsAllocatableType(MemoryType) ||
      Pages == 0) {
    return EFI_INVALID_PARAMETER;
  }
  // An exact address must be page-aligned.
  if (Type == AllocateAddress && (*Memory & (kPageSize - 1)) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  // A request larger than the whole arena can never succeed; rejecting it here also keeps Pages *
  // kPageSize from overflowing.
  if (Pages > kArenaSize / kPageSize) {
    return Type == AllocateAddress ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
  }
  if (ShouldFail(static_cast<UINT64>(Pages) * kPageSize)) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT64 Address = 0;
  if (Type == AllocateAddress) {
    Address = *Memory;
    if (!ArenaContains(Address, Pages * kPageSize) || !RangeIsFree(Address, Pages)) {
      return EFI_NOT_FOUND;
    }
  } else {
    // AllocateAnyPages has no ceiling.
    const UINT64 Limit = Type == AllocateMaxAddress ? *Memory : ~0ull;
    if (!FindFree(Pages, Limit, &Address)) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  Take(Address, Pages, MemoryType, Owner::Caller);
  Hold(Pages * kPageSize);
  *Memory = Address;
  return EFI_SUCCESS;
}

EFI_STATUS MemoryManager::FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  if ((Memory & (kPageSize - 1)) != 0 || Pages == 0 || Pages > kArenaSize / kPageSize) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS Status = Release(Memory, Pages, Owner::Caller);
  if (Status == EFI_SUCCESS) {
    // Held_ drops only when the pages were actually freed.
    Held_ -= Pages * kPageSize;
  }
  return Status;
}

void MemoryManager::Hold(UINT64 Bytes) {
  Held_ += Bytes;
  Peak_ = Held_ > Peak_ ? Held_ : Peak_;
}

// The environment's own pages bypass injected failures and Held_, stop the test when they cannot
// be placed, and are left out of OutstandingPages.
VOID* MemoryManager::AllocateOwnPages(UINT64 Pages, EFI_MEMORY_TYPE Type) {
  UINT64 Address = 0;
  if (Pages == 0 || Pages > kArenaSize / kPageSize || !FindFree(Pages, ~0ull, &Address)) {
    Fatal("the arena has no room for %llu pages of the environment's own", Pages);
  }
  Take(Address, Pages, Type, Owner::Environment);
  return ArenaPointer(Address);
}

VOID MemoryManager::FreeOwnPages(VOID* Pointer) {
  // The pointer must be the exact start of an environment block, and the whole block is freed.
  const UINT64 Address = ArenaAddress(Pointer);
  auto It = Blocks_.find(Address);
  if (It == Blocks_.end() || It->second.By != Owner::Environment) {
    Fatal("FreeOwnPages(%p) does not name pages of the environment", Pointer);
  }
  Release(Address, It->second.Pages, Owner::Environment);
}

bool MemoryManager::NewSegment(EFI_MEMORY_TYPE Type, UINT64 Bytes) {
  // Example: a 200000-byte chunk needs 49 pages, while anything up to 64 KiB gets 16 pages.
  const UINT64 Pages = RoundUp(std::max(Bytes, kSegmentBytes), kPageSize) / kPageSize;
  UINT64 Address = 0;
  if (!FindFree(Pages, ~0ull, &Address)) {
    return false;
  }
  Take(Address, Pages, Type, Owner::PoolSegment);
  // A new segment starts as one free chunk keyed at its own start.
  FreeChunks_[Address] = FreeChunk{Pages * kPageSize, Address};
  return true;
}

VOID* MemoryManager::PoolAllocate(EFI_MEMORY_TYPE Type, UINTN Size) {
  // This bound also keeps RoundUp below from overflowing.
  if (Size > kArenaSize) {
    return nullptr;
  }
  // Example: Size 20 takes 24 + 16 = 40 bytes. Only Size bytes are filled below, so the padding
  // and red zone are not.
  const UINT64 ChunkSize = RoundUp(Size, 8) + kRedZone;
  auto Fits = [&](const std::pair<const UINT64, FreeChunk>& Chunk) {
    return Chunk.second.Size >= ChunkSize && Blocks_.at(Chunk.second.Segment).Type == Type;
  };
  auto It = std::find_if(FreeChunks_.begin(), FreeChunks_.end(), Fits);
  if (It == FreeChunks_.end()) {
    if (!NewSegment(Type, ChunkSize)) {
      return nullptr;
    }
    // NewSegment succeeded, so a chunk of this type that fits now exists.
    It = std::find_if(FreeChunks_.begin(), FreeChunks_.end(), Fits);
  }
  const UINT64 Address = It->first;
  const FreeChunk Chunk = It->second;
  FreeChunks_.erase(It);
  if (Chunk.Size > ChunkSize) {
    FreeChunks_[Address + ChunkSize] = FreeChunk{Chunk.Size - ChunkSize, Chunk.Segment};
  }
  // Size is kept for Held_ and the leak lists, and ChunkSize for returning the chunk.
  Pool_[Address] = PoolBlock{Size, ChunkSize, Chunk.Segment, Type};
  Hold(Size);
  Fill(Address, Size);
  return ArenaPointer(Address);
}

void MemoryManager::ReturnChunk(UINT64 Address, UINT64 Size, UINT64 Segment) {
  auto Next = FreeChunks_.find(Address + Size);
  if (Next != FreeChunks_.end() && Next->second.Segment == Segment) {
    Size += Next->second.Size;
    FreeChunks_.erase(Next);
  }
  auto Previous = FreeChunks_.lower_bound(Address);
  if (Previous != FreeChunks_.begin()) {
    --Previous;
    if (Previous->second.Segment == Segment && Previous->first + Previous->second.Size == Address) {
      Address = Previous->first;
      Size += Previous->second.Size;
      FreeChunks_.erase(Previous);
    }
  }
  // Once every chunk of a segment is free, the merged chunk spans the segment and its pages are
  // released.
  if (Address == Segment && Size == Blocks_.at(Segment).Pages * kPageSize) {
    Release(Segment, Size / kPageSize, Owner::PoolSegment);
    return;
  }
  FreeChunks_[Address] = FreeChunk{Size, Segment};
}

EFI_STATUS MemoryManager::AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  if (Buffer == nullptr || !IsAllocatableType(PoolType)) {
    return EFI_INVALID_PARAMETER;
  }
  if (ShouldFail(Size)) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Size 0 is accepted and takes a 16-byte chunk.
  VOID* Result = PoolAllocate(PoolType, Size);
  if (Result == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Buffer = Result;
  return EFI_SUCCESS;
}

// This path skips validation and injected failures and returns null when there is no room; its
// bytes still count in Held_.
VOID* MemoryManager::AllocatePoolFor(UINTN Size) { return PoolAllocate(EfiBootServicesData, Size); }

EFI_STATUS MemoryManager::FreePool(VOID* Buffer) {
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Lookup is by exact start address, so pointers into the middle of a block are rejected.
  auto It = Pool_.find(ArenaAddress(Buffer));
  if (It == Pool_.end()) {
    Fatal("FreePool(%p): not a pool block that is allocated (a double free, or a pointer into a block)",
          Buffer);
  }
  const PoolBlock Freed = It->second;
  Pool_.erase(It);
  Held_ -= Freed.Size;
  // The whole chunk, red zone included, is poisoned before it goes back to the free list.
  ArenaPoison(ArenaAddress(Buffer), Freed.ChunkSize);
  ReturnChunk(ArenaAddress(Buffer), Freed.ChunkSize, Freed.Segment);
  return EFI_SUCCESS;
}

EFI_STATUS MemoryManager::GetMemoryMap(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap, UINTN* MapKey,
                                       UINTN* DescriptorSize, UINT32* DescriptorVersion) const {
  if (MemoryMapSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_MEMORY_DESCRIPTOR> Map;
  // Adjacent runs of the same type merge into one descriptor: 2 pages at X followed by 3 pages at
  // X + 0x2000 become one 5-page entry.
  auto Add = [&Map](UINT32 Type, UINT64 Start, UINT64 Pages) {
    if (!Map.empty() && Map.back().Type == Type &&
        Map.back().PhysicalStart + Map.back().NumberOfPages * kPageSize == Start) {
      Map.back().NumberOfPages += Pages;
      return;
    }
    const bool Runtime = Type == EfiRuntimeServicesCode || Type == EfiRuntimeServicesData;
    const UINT64 Attribute = Type == EfiReservedMemoryType ? 0 : kMemoryWriteBack | (Runtime ? kMemoryRuntime : 0);
    Map.push_back(EFI_MEMORY_DESCRIPTOR{Type, Start, 0, Pages, Attribute});
  };
  // The map is rebuilt on each call: the reserved legacy area first, then each block in address
  // order, with the gaps between blocks reported as conventional memory.
  Add(EfiReservedMemoryType, kLegacyStart, kLegacyPages);
  UINT64 At = kArenaBase;
  for (const auto& [Start, Allocated] : Blocks_) {
    if (Start > At) {
      Add(EfiConventionalMemory, At, (Start - At) / kPageSize);
    }
    Add(Allocated.Type, Start, Allocated.Pages);
    At = Start + Allocated.Pages * kPageSize;
  }
  if (At < kArenaEnd) {
    Add(EfiConventionalMemory, At, (kArenaEnd - At) / kPageSize);
  }

  // The stride is larger than the structure, as on real firmware, so that a
  // caller who steps by sizeof instead of DescriptorSize reads garbage.
  const UINTN Stride = sizeof(EFI_MEMORY_DESCRIPTOR) + 8;
  const UINTN Needed = Map.size() * Stride;
  if (DescriptorSize != nullptr) {
    *DescriptorSize = Stride;
  }
  if (DescriptorVersion != nullptr) {
    *DescriptorVersion = 1;
  }
  // The size is checked before MemoryMap, so a size of 0 with a null buffer returns the needed
  // size. Example: five descriptors, with sizeof at 40, need 5 × 48 = 240 bytes.
  if (*MemoryMapSize < Needed) {
    *MemoryMapSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (MemoryMap == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8* Out = reinterpret_cast<UINT8*>(MemoryMap);
  for (size_t I = 0; I < Map.size(); ++I) {
    // The 8 bytes past each descriptor are zeroed.
    std::memset(Out + I * Stride, 0, Stride);
    std::memcpy(Out + I * Stride, &Map[I], sizeof(EFI_MEMORY_DESCRIPTOR));
  }
  *MemoryMapSize = Needed;
  if (MapKey != nullptr) {
    *MapKey = MapKey_;
  }
  return EFI_SUCCESS;
}

// Only caller-owned pages are listed; pool segments and the environment's own pages are not.
std::vector<PageAllocation> MemoryManager::OutstandingPages() const {
  std::vector<PageAllocation> Result;
  for (const auto& [Start, Allocated] : Blocks_) {
    if (Allocated.By == Owner::Caller) {
      Result.push_back(PageAllocation{Start, Allocated.Pages, Allocated.Type});
    }
  }
  return Result;
}

std::vector<PoolAllocation> MemoryManager::OutstandingPool() const {
  std::vector<PoolAllocation> Result;
  for (const auto& [Start, Allocated] : Pool_) {
    Result.push_back(PoolAllocation{Start, Allocated.Size, Allocated.Type});
  }
  return Result;
}

// True only for the exact start of a live pool block.
bool MemoryManager::IsPool(const VOID* Buffer) const { return Pool_.count(ArenaAddress(Buffer)) != 0; }

}  // namespace hostenv
