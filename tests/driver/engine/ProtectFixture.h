// The maps the protection and movement tests give the simulated BIOS and
// the new image, on the engine fixture's part of 1 KiB blocks.
#pragma once
#include <vector>

#include "driver/rom/Bvdt.h"
#include "tests/driver/engine/EngineFixture.h"
#include "tools/fixture/Bvdt.h"

namespace protecttest {

inline UINT32 At(UINT32 Block) { return enginetest::kBase + Block * enginetest::kBlock; }

// A map entry of Blocks blocks from Block on.
inline void AddEntry(SIM_BIOS_MAP* Map, UINT8 Type, UINT32 Block, UINT32 Blocks) {
  Map->Entries[Map->Count++] = {Type, {}, At(Block), Blocks * enginetest::kBlock, 0};
}

// The new image's BVDT ROM map, as LoadBvdtRomMap stores it.
inline void LoadBvdtMap(const std::vector<fixture::BvdtRomMapEntry>& Entries) {
  fixture::Bvdt table;
  table.RomMap = Entries;
  std::vector<UINT8> image = fixture::BvdtImage(table);
  ASSERT_TRUE(LoadBvdtRomMap(image.data(), image.size()));
}

}  // namespace protecttest
