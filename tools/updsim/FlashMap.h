// The flash map: the flash part as a run left it, drawn as a plain SVG 1.1
// picture (no scripts, nothing outside it) that any browser opens. One cell
// per erase block, in address order, coloured by what happened to it
// (BlockStates.h); each cell's title gives its addresses, its state and the
// regions it lies in. The regions the BIOS names are listed beside the row
// where they start, with their addresses; a legend gives the colours and
// how many blocks each has.
#pragma once
#include <string>
#include <vector>

#include "tools/updsim/BlockStates.h"
#include "tools/updsim/RomRegions.h"

namespace updsim {

struct FlashMapPicture {
  std::string Platform;  // the profile's name
  UINT32 RomBase = 0;
  UINT32 RomSize = 0;
  std::vector<BlockInfo> Blocks;
  std::vector<RomRegion> Regions;
};

// The fill of a state's cells ("#31a354").
const char* BlockStateColour(BlockState State);

std::string FlashMapSvg(const FlashMapPicture& Picture);

// The picture of what the run did to Bios's flash part.
FlashMapPicture FlashMapOf(const SIM_BIOS& Bios, fileio::ByteView RomBefore,
                           fileio::ByteView RomAfter, const std::optional<RomRange>& TornWrite = std::nullopt);

}  // namespace updsim
