// The PFAT update against the planner's small simulated platform (128 KiB
// ROM of 1 KiB erase blocks, a BIOS region of 0x18000 bytes at 0x8000 with
// one protected region in it) whose BIOS takes PFAT blocks: the BIOS
// region is 12 PFAT blocks of 8 KiB, the protected region lies in block 4.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "tests/driver/engine/PlanFixture.h"
#include "tools/fixture/Pfat.h"

namespace pfattest {

using plantest::kBase;
using plantest::kBiosOffset;
using plantest::kBiosSize;
using plantest::kRomSize;

constexpr UINT32 kPfatBlock = 0x2000;
constexpr UINT32 kPfatBlocks = kBiosSize / kPfatBlock;
constexpr UINT32 kProtectedPfatBlock = (plantest::kProtectedOffset - kBiosOffset) / kPfatBlock;

class PfatTest : public plantest::PlanTest {
 protected:
  // The plan's platform with PFAT supported, Edit applied after; NewImage
  // differs from OldRom everywhere.
  void StartPfat(void (*Edit)(SIM_BIOS_PROFILE*) = nullptr);

  static fixture::PfatLayout Layout() { return {kPfatBlock, kBase + kBiosOffset}; }
  // NewImage's BIOS region: the data of a PFAT image.
  fixture::Bytes BiosData() const;
  // OldRom with the PFAT blocks Blocks of the BIOS region taken from
  // NewImage.
  std::vector<UINT8> OldWithPfatBlocks(const std::vector<UINT32>& Blocks) const;
  // CL and CH of every 42h call, in order.
  std::vector<UINT8> Actions() const;
  std::vector<UINT8> BlockNumbers() const;
  // The 1Ah requests (action, status) the BIOS accepted.
  std::vector<std::pair<UINT8, UINT8>> Hooks() const;
  // Everything printed, line ends as sent.
  std::string Raw() { return Env.Screen().RawTranscript(); }
  // Whether the debug log holds Text.
  bool Logged(const std::string& Text) const { return EngineLog().find(Text) != std::string::npos; }
};

}  // namespace pfattest
