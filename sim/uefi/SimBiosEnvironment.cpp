#include "sim/uefi/SimBiosEnvironment.h"

#include <cstdint>
#include <cstdlib>

#include "sim/uefi/Arena.h"
#include "sim/uefi/Fatal.h"

namespace hostenv {
namespace {
// The arena is mapped at its own addresses, so a 32-bit address in it is
// the pointer; anything outside it is memory the BIOS may not touch.
UINT8* Translate(VOID*, UINT32 Address, UINT32 Length) {
  if (Address < kArenaBase || UINT64(Address) + Length > kArenaEnd) {
    return nullptr;
  }
  return reinterpret_cast<UINT8*>(static_cast<uintptr_t>(Address));
}
VOID* Allocate(VOID*, UINTN Size) { return std::malloc(Size); }
VOID Free(VOID*, VOID* Buffer) { std::free(Buffer); }
VOID Stop(VOID*, const CHAR8* Message) { Fatal("%s", Message); }
}  // namespace

SIM_BIOS_ENVIRONMENT ArenaSimBiosEnvironment() { return {nullptr, Translate, Allocate, Free, Stop, nullptr}; }

}  // namespace hostenv
