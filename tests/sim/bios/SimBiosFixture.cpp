/*
 * Supplies the plumbing the BIOS tests share: a printer for register sets, host callbacks that
 * give the simulated BIOS the arena and the heap, a small default profile, and register loading
 * for one sub-function. Start builds a BIOS over an erased ROM and releases any earlier one first.
 * Smi then dispatches one SMI and returns the registers the caller reads back.
 */
#include "SimBiosFixture.h"

#include <cstdio>
#include <cstdlib>

// All six registers print in hex, which needs 79 characters plus the terminator, within the
// 96-byte buffer.
void PrintTo(const HW_SMI_REGISTERS& r, std::ostream* os) {
  char text[96];
  std::snprintf(text, sizeof(text), "{eax=%08x ebx=%08x ecx=%08x edx=%08x esi=%08x edi=%08x}", r.Eax, r.Ebx, r.Ecx,
                r.Edx, r.Esi, r.Edi);
  *os << text;
}

namespace simbios_test {
namespace {

// Only addresses inside the arena map. The end is summed in 64 bits, so a length near 4 GiB cannot
// wrap past the check. With base 0x200000 and size 0x40000, 0x23FFF0 with length 0x10 maps, and
// length 0x11 returns null.
UINT8* Translate(VOID* context, UINT32 address, UINT32 length) {
  auto* arena = static_cast<std::vector<UINT8>*>(context);
  if (address < kArenaBase || uint64_t(address - kArenaBase) + length > arena->size()) {
    return nullptr;
  }
  return arena->data() + (address - kArenaBase);
}

VOID* Allocate(VOID*, UINTN size) { return std::malloc(size); }
VOID Free(VOID*, VOID* buffer) { std::free(buffer); }

VOID Fatal(VOID*, const CHAR8* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

}  // namespace

SIM_BIOS_PROFILE SmallProfile() {
  SIM_BIOS_PROFILE profile;
  SimBiosProfileSetDefaults(&profile);
  profile.SmiCommandPort = kPort;
  profile.SmiFunction = kFunction;
  profile.RomSize = kRomSize;
  profile.BlockRunCount = 2;
  profile.BlockRuns[0] = {8, 0x1000};
  profile.BlockRuns[1] = {2, 0x4000};
  return profile;
}

// Ah goes above kFunction in AX, so sub-function 0x48 loads Eax 0x48EF. Ebx carries the default
// signature and Edx the port.
HW_SMI_REGISTERS Call(UINT8 Ah, UINT32 Ecx, UINT32 Esi, UINT32 Edi) {
  HW_SMI_REGISTERS r = {};
  r.Eax = (UINT32(Ah) << 8) | kFunction;
  r.Ebx = SIM_BIOS_DEFAULT_SIGNATURE;
  r.Ecx = Ecx;
  r.Edx = kPort;
  r.Esi = Esi;
  r.Edi = Edi;
  return r;
}

SIM_BIOS_ENVIRONMENT SimBiosTest::Environment() { return {&arena_, Translate, Allocate, Free, Fatal, nullptr}; }

void SimBiosTest::Start(const SIM_BIOS_PROFILE& profile) {
  if (started_) {
    SimBiosRelease(bios_.get());
  }
  rom_.assign(profile.RomSize, 0xFF);
  SIM_BIOS_ENVIRONMENT environment = Environment();
  started_ = SimBiosInit(bios_.get(), &profile, rom_.data(), UINT32(rom_.size()), &environment);
  ASSERT_TRUE(started_);
  SimBiosLogSetKeepLimit(&bios_->Log, 4096);
}

HW_SMI_REGISTERS SimBiosTest::Smi(HW_SMI_REGISTERS registers) {
  SimBiosDispatch(bios_.get(), &registers);
  return registers;
}

}  // namespace simbios_test
