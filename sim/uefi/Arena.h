// The low-memory arena: one fixed range below 256 MiB, reserved once per
// process, from which the environment hands out every page and pool
// allocation, so that each address fits a 32-bit register as on IA-32.
// Under AddressSanitizer every byte not currently allocated is poisoned.
#pragma once
#include "uefi/UefiBaseType.h"

namespace hostenv {

constexpr UINT64 kArenaBase = 0x04000000;
constexpr UINT64 kArenaEnd = 0x10000000;  // first address past the arena
constexpr UINT64 kArenaSize = kArenaEnd - kArenaBase;

// Test builds (the sanitizer ones) fill new memory with kFreshByte and keep
// freed memory as it was; the tools a user runs leave new memory as the
// kernel or a previous allocation left it, give large freed ranges back to
// the kernel and ask for large pages, so that a rehearsal of a big image
// costs no fill and few page faults.
#ifdef UPD_TEST_MEMORY
constexpr bool kTestMemory = true;
#else
constexpr bool kTestMemory = false;
#endif

// Reserves the range on first use (aborts when another mapping holds it),
// drops any contents a previous environment left and poisons it all.
void ArenaReset();
// Gives the pages back to the kernel; the range stays reserved.
void ArenaRelease();
// The same for the whole pages inside [Address, Address + Length): they
// read as zero when next touched.
void ArenaDiscard(UINT64 Address, UINT64 Length);

bool ArenaContains(UINT64 Address, UINT64 Length);
void ArenaPoison(UINT64 Address, UINT64 Length);
void ArenaUnpoison(UINT64 Address, UINT64 Length);

// Copies arena bytes whatever their allocation state, as a bus master or
// the CPU reading physical memory would.
void ArenaRead(UINT64 Address, VOID* Buffer, UINT64 Length);

inline VOID* ArenaPointer(UINT64 Address) { return reinterpret_cast<VOID*>(static_cast<UINTN>(Address)); }
inline UINT64 ArenaAddress(const VOID* Pointer) { return reinterpret_cast<UINTN>(Pointer); }

}  // namespace hostenv
