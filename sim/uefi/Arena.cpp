#include "sim/uefi/Arena.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {

bool gReserved = false;

void Reserve() {
  if (gReserved) {
    return;
  }
  VOID* Wanted = ArenaPointer(kArenaBase);
  VOID* Got = mmap(Wanted, kArenaSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
  if (Got == MAP_FAILED) {
    Fatal("cannot reserve the low-memory arena 0x%llx..0x%llx: %s", kArenaBase, kArenaEnd - 1,
          std::strerror(errno));
  }
  if (Got != Wanted) {
    munmap(Got, kArenaSize);
    Fatal("cannot reserve the low-memory arena at 0x%llx: the kernel offered %p instead", kArenaBase, Got);
  }
  gReserved = true;
  // Large pages where the kernel gives them on request: a 16 MiB image then
  // costs eight page faults, not four thousand. Only a hint.
  if (!kTestMemory) {
    (void)madvise(Wanted, kArenaSize, MADV_HUGEPAGE);
  }
}

}  // namespace

void ArenaReset() {
  Reserve();
  ArenaRelease();
  ArenaPoison(kArenaBase, kArenaSize);
}

void ArenaRelease() {
  if (gReserved && madvise(ArenaPointer(kArenaBase), kArenaSize, MADV_DONTNEED) != 0) {
    Fatal("cannot discard the arena's pages: %s", std::strerror(errno));
  }
}

void ArenaDiscard(UINT64 Address, UINT64 Length) {
  const UINT64 Page = 4096;
  const UINT64 Start = (Address + Page - 1) & ~(Page - 1);
  const UINT64 End = (Address + Length) & ~(Page - 1);
  if (gReserved && End > Start && madvise(ArenaPointer(Start), End - Start, MADV_DONTNEED) != 0) {
    Fatal("cannot discard the arena's pages: %s", std::strerror(errno));
  }
}

bool ArenaContains(UINT64 Address, UINT64 Length) {
  return Address >= kArenaBase && Address <= kArenaEnd && Length <= kArenaEnd - Address;
}

void ArenaPoison(UINT64 Address, UINT64 Length) {
  ASAN_POISON_MEMORY_REGION(ArenaPointer(Address), Length);
  (void)Address;
  (void)Length;
}

void ArenaUnpoison(UINT64 Address, UINT64 Length) {
  ASAN_UNPOISON_MEMORY_REGION(ArenaPointer(Address), Length);
  (void)Address;
  (void)Length;
}

// Byte by byte through a volatile pointer: neither the sanitizer nor a
// library memcpy gets to check the poisoned bytes of free memory.
__attribute__((no_sanitize_address)) void ArenaRead(UINT64 Address, VOID* Buffer, UINT64 Length) {
  if (!ArenaContains(Address, Length)) {
    Fatal("arena read of %llu bytes at 0x%llx lies outside the arena", Length, Address);
  }
  const volatile UINT8* From = static_cast<const volatile UINT8*>(ArenaPointer(Address));
  UINT8* To = static_cast<UINT8*>(Buffer);
  for (UINT64 I = 0; I < Length; ++I) {
    To[I] = From[I];
  }
}

}  // namespace hostenv
