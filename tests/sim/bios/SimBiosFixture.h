// A simulated BIOS over a small ROM and a low-memory arena, for the tests
// of the BIOS core.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "sim/bios/SimBios.h"

inline bool operator==(const HW_SMI_REGISTERS& a, const HW_SMI_REGISTERS& b) {
  return a.Eax == b.Eax && a.Ebx == b.Ebx && a.Ecx == b.Ecx && a.Edx == b.Edx && a.Esi == b.Esi && a.Edi == b.Edi;
}
void PrintTo(const HW_SMI_REGISTERS& r, std::ostream* os);

namespace simbios_test {

// 64 KiB at 4 GiB - 64 KiB: eight 4 KiB blocks, then two of 16 KiB.
constexpr UINT32 kRomBase = 0xFFFF0000u;
constexpr UINT32 kRomSize = 0x10000u;
constexpr UINT32 kBigBlock0 = kRomBase + 0x8000;
constexpr UINT32 kBigBlock1 = kRomBase + 0xC000;

// Staging memory the BIOS may reach, as the host environment's arena is.
constexpr UINT32 kArenaBase = 0x00200000u;
constexpr UINT32 kArenaSize = 0x40000u;

constexpr UINT16 kPort = 0xB2;
constexpr UINT8 kFunction = 0xEF;

SIM_BIOS_PROFILE SmallProfile();

// Registers as the driver loads them for sub-function Ah.
HW_SMI_REGISTERS Call(UINT8 Ah, UINT32 Ecx = 0, UINT32 Esi = 0, UINT32 Edi = 0);

class SimBiosTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(SmallProfile()); }
  void TearDown() override {
    if (started_) {
      SimBiosRelease(bios_.get());
    }
  }

  // Starts a fresh BIOS on an erased ROM.
  void Start(const SIM_BIOS_PROFILE& profile);
  // One SMI; returns the registers as the caller reads them back.
  HW_SMI_REGISTERS Smi(HW_SMI_REGISTERS registers);
  UINT8* Arena(UINT32 address) { return &arena_[address - kArenaBase]; }
  UINT8* Rom(UINT32 address) { return &rom_[address - SimBiosProfileRomBase(&bios_->Profile)]; }
  SIM_BIOS_ENVIRONMENT Environment();

  std::unique_ptr<SIM_BIOS> bios_{new SIM_BIOS};
  bool started_ = false;
  std::vector<UINT8> rom_;
  std::vector<UINT8> arena_ = std::vector<UINT8>(kArenaSize, 0);
};

}  // namespace simbios_test
