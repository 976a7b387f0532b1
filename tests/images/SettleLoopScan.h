// Finds, in IA-32 machine code, the settle wait the transport runs after
// every SMI: a memory word set to an immediate count and counted down to 0
// in a loop. The images must keep it; the host build replaces it with
// virtual time, so only a look at the built code can tell it is still
// there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imagecheck {

// TRUE when Code holds "mov dword ptr [m], Count" followed, within a few
// instructions, by a decrement of the same [m] (dec, add -1 or sub 1) and
// a jump back to before that decrement. [m] is any 32-bit memory operand
// (register, displacement, SIB); register destinations do not count, since
// the wait must go through memory.
bool HasMemoryCountDown(const std::vector<uint8_t>& Code, uint32_t Count);

}  // namespace imagecheck
