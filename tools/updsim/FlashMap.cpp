/*
 * Draws the flash part after a run as a standalone SVG. FlashMapOf gathers the profile name, the
 * ROM bounds, the classified erase blocks and the profile's regions into a FlashMapPicture.
 * FlashMapSvg then lays out the picture. It first splits the blocks into rows of a fixed column
 * count and makes each row tall enough for the labels of the regions that start in it. From those
 * rows it works out the total width and height. It then writes the heading, one cell per block,
 * the region labels and start marks, and a legend that lists only the states that occur.
 */
#include "tools/updsim/FlashMap.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <cstring>
#include <sstream>

namespace updsim {

namespace {
constexpr int kMargin = 16;
// With a pitch of 14, a 12-pixel cell leaves a 2-pixel gap between neighbouring cells.
constexpr int kCell = 12;
constexpr int kPitch = 14;
constexpr int kLineHeight = 13;
// This is only an estimate of text width, used to size the picture. Text longer than the estimate
// can run past the right edge.
constexpr double kCharWidth = 6.7;  // an 11-pixel monospace character
// This is the column to the left of the grid that holds each row's first address.
constexpr int kAddressWidth = 84;
constexpr int kLabelsPerLine = 3;
// This leaves room for the heading at kMargin+12 and the hint at kMargin+30 before the first row.
constexpr int kHeaderHeight = 52;

// Replaces the five characters that are special in XML text and attributes, so that profile and
// region names cannot break the markup.
std::string Escaped(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string Hex(UINT32 Value) {
  char text[16];
  // The longest output is "0x" plus eight digits, 10 characters and a terminator, so the 16-byte
  // buffer is enough.
  std::snprintf(text, sizeof(text), "0x%08X", Value);
  return text;
}

std::string SizeText(UINT64 Bytes) {
  // Picks the largest unit that divides the size exactly. For example, 0x800000 gives "8 MiB",
  // 0x1800 gives "6 KiB" and 1000 gives "1000 bytes".
  if (Bytes >= 0x100000 && Bytes % 0x100000 == 0) {
    return std::to_string(Bytes / 0x100000) + " MiB";
  }
  if (Bytes >= 0x400 && Bytes % 0x400 == 0) {
    return std::to_string(Bytes / 0x400) + " KiB";
  }
  return std::to_string(Bytes) + " bytes";
}

int ColumnsFor(size_t Blocks) {
  if (Blocks <= 16) {
    // Up to 16 blocks fit on a single row. Zero blocks still gives 1, because the row loop in
    // FlashMapSvg steps by this value and would never advance on 0.
    return Blocks == 0 ? 1 : int(Blocks);
  }
  // Wider grids keep a large part from becoming very tall. For example, 256 blocks gives 16 rows
  // of 16, 1024 gives 32 rows of 32, and 4096 gives 64 rows of 64.
  return Blocks <= 512 ? 16 : Blocks <= 1024 ? 32 : 64;
}

// The block that holds Address; Blocks.size() when none.
size_t BlockAt(const std::vector<BlockInfo>& Blocks, UINT32 Address) {
  // Blocks must be sorted by Address. upper_bound finds the first block that starts above Address,
  // and the block before it is the only one that can hold Address.
  auto after = std::upper_bound(Blocks.begin(), Blocks.end(), Address,
                                [](UINT32 A, const BlockInfo& Block) { return A < Block.Address; });
  if (after == Blocks.begin()) {
    return Blocks.size();
  }
  const size_t index = size_t(after - Blocks.begin()) - 1;
  // The end is computed in 64 bits so that a block ending at 4 GiB does not wrap to 0. For
  // example, blocks at 0x0 and 0x1000, each 0x1000 long, put 0x1800 in index 1, while 0x2000 falls
  // outside both and gives Blocks.size().
  return UINT64(Address) < UINT64(Blocks[index].Address) + Blocks[index].Size ? index : Blocks.size();
}

// The regions worth a label, each name once per start address.
std::vector<RomRegion> Labelled(const std::vector<RomRegion>& Regions) {
  std::vector<RomRegion> out;
  std::set<std::pair<UINT32, std::string>> seen;
  for (const RomRegion& region : Regions) {
    // Regions of size 0 get no label. The set drops a second region with the same name and start,
    // while keeping a different name at the same start.
    if (region.Size != 0 && seen.insert({region.Start, region.Name}).second) {
      out.push_back(region);
    }
  }
  // A stable sort keeps regions that share a start in their profile order, which is the order
  // their labels appear in.
  std::stable_sort(out.begin(), out.end(), [](const RomRegion& A, const RomRegion& B) { return A.Start < B.Start; });
  return out;
}

std::string CellTitle(const BlockInfo& Block, const std::vector<RomRegion>& Regions) {
  // The last address is computed in 64 bits before narrowing, so a block that ends exactly at 4
  // GiB shows 0xFFFFFFFF.
  std::string text = Hex(Block.Address) + "-" + Hex(UINT32(UINT64(Block.Address) + Block.Size - 1)) + ", " +
                     SizeText(Block.Size) + ": " + BlockStateText(Block.State);
  if (!Block.Keeper.empty()) {
    text += " (" + Block.Keeper + ")";
  }
  std::vector<std::string> names;
  // This uses the unfiltered Regions, so a cell names every region it overlaps, not only those
  // that got a label. Each name is listed once.
  for (const RomRegion& region : Regions) {
    if (Overlaps(region, Block.Address, Block.Size) &&
        std::find(names.begin(), names.end(), region.Name) == names.end()) {
      names.push_back(region.Name);
    }
  }
  for (size_t i = 0; i < names.size(); i++) {
    text += (i == 0 ? "; in " : ", ") + names[i];
  }
  return text;
}

struct Row {
  size_t First;  // block index
  int Y;
  // This is at least kPitch, and grows with the number of label lines.
  int Height;
  std::vector<std::string> Lines;  // the region labels beside it
};
}  // namespace

const char* BlockStateColour(BlockState State) {
  // The table is indexed by the enum's value, so its entries must stay in BlockState's order and
  // there must be kBlockStateCount of them.
  static const char* const kColours[kBlockStateCount] = {
      "#d9d9d9",  // Idle
      "#c7e9c0",  // Equal
      "#31a354",  // Verified
      "#addd8e",  // Written
      "#9ecae1",  // SkippedByBios
      "#756bb1",  // KeptPrivate
      "#3182bd",  // KeptProtected
      "#17becf",  // KeptNvStorage
      "#636363",  // KeptUnselected
      "#969696",  // KeptUnexplained
      "#ffffff",  // NotReached
      "#fd8d3c",  // ChangedElsewhere
      "#de2d26",  // Failed
      "#dd1c77",  // Torn
  };
  return kColours[size_t(State)];
}

std::string FlashMapSvg(const FlashMapPicture& Picture) {
  const std::vector<BlockInfo>& blocks = Picture.Blocks;
  const int columns = ColumnsFor(blocks.size());
  const std::vector<RomRegion> labelled = Labelled(Picture.Regions);

  // Rows, each as tall as its region labels need.
  std::vector<Row> rows;
  size_t longestLine = 0;
  int y = kMargin + kHeaderHeight;
  // Each row starts at a multiple of columns, which lets the start marks below find a block's row
  // as index / columns.
  for (size_t first = 0; first < blocks.size(); first += columns) {
    Row row{first, y, kPitch, {}};
    const size_t end = std::min(blocks.size(), first + columns);
    std::vector<std::string> labels;
    for (const RomRegion& region : labelled) {
      // A region is labelled beside the row holding the block where it starts. A start that lies
      // in no block gets no label and no mark.
      const size_t at = BlockAt(blocks, region.Start);
      if (at >= first && at < end) {
        labels.push_back(Hex(region.Start) + " " + region.Name);
      }
    }
    // Labels are joined kLabelsPerLine to a line with " | ". For example, 7 labels make lines of
    // 3, 3 and 1.
    for (size_t i = 0; i < labels.size(); i += kLabelsPerLine) {
      std::string line;
      for (size_t k = i; k < labels.size() && k < i + kLabelsPerLine; k++) {
        line += (k == i ? "" : " | ") + labels[k];
      }
      longestLine = std::max(longestLine, line.size());
      row.Lines.push_back(line);
    }
    // For example, 2 label lines give max(14, 2*13+1) = 27 pixels, and a row with no labels gets
    // kPitch = 14.
    row.Height = std::max(kPitch, int(row.Lines.size()) * kLineHeight + 1);
    y += row.Height;
    rows.push_back(row);
  }

  size_t counts[kBlockStateCount] = {};
  for (const BlockInfo& block : blocks) {
    counts[size_t(block.State)]++;
  }
  const int gridX = kMargin + kAddressWidth;
  // The labels start 10 pixels to the right of the widest row of cells.
  const int labelsX = gridX + columns * kPitch + 10;
  const std::string heading = "Flash part after the run: " + Picture.Platform + ", " + SizeText(Picture.RomSize) +
                              " in " + std::to_string(blocks.size()) + " erase blocks, " + Hex(Picture.RomBase) +
                              "-" + Hex(UINT32(UINT64(Picture.RomBase) + Picture.RomSize - 1));
  const std::string hint = "One cell per erase block, addresses rising to the right and down. Hover a cell for its state.";
  // The width is the largest of the label column, the heading and the hint, each estimated at
  // kCharWidth per byte, plus a margin on the right.
  const int width = int(std::max({double(labelsX) + longestLine * kCharWidth,
                                  kMargin + heading.size() * kCharWidth, kMargin + hint.size() * kCharWidth})) +
                    kMargin;
  int legendY = y + 16;
  int legendLines = 0;
  for (size_t count : counts) {
    legendLines += count != 0 ? 1 : 0;
  }
  // The legend gets 18 pixels per state that occurs, matching the step used when it is drawn.
  const int height = legendY + legendLines * 18 + kMargin;

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height << "\" font-family=\"monospace\" font-size=\"11\">\n"
      << "<title>" << Escaped("Flash map of " + Picture.Platform) << "</title>\n"
      << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"#ffffff\"/>\n"
      << "<text x=\"" << kMargin << "\" y=\"" << kMargin + 12 << "\" font-size=\"13\" font-weight=\"bold\">"
      << Escaped(heading) << "</text>\n"
      << "<text x=\"" << kMargin << "\" y=\"" << kMargin + 30 << "\" fill=\"#525252\">" << Escaped(hint)
      << "</text>\n";

  svg << "<g id=\"blocks\">\n";
  for (const Row& row : rows) {
    svg << "<text x=\"" << kMargin << "\" y=\"" << row.Y + 10 << "\">" << Hex(blocks[row.First].Address)
        << "</text>\n";
    for (size_t i = row.First; i < blocks.size() && i < row.First + columns; i++) {
      const BlockInfo& block = blocks[i];
      // Cells that were never reached are white on a white background, so they get a grey outline
      // to stay visible.
      const bool white = block.State == BlockState::NotReached;
      svg << "<rect class=\"block\" x=\"" << gridX + int(i - row.First) * kPitch << "\" y=\"" << row.Y
          << "\" width=\"" << kCell << "\" height=\"" << kCell << "\" fill=\"" << BlockStateColour(block.State)
          << (white ? "\" stroke=\"#969696" : "") << "\"><title>" << Escaped(CellTitle(block, Picture.Regions))
          << "</title></rect>\n";
    }
  }
  svg << "</g>\n<g id=\"regions\">\n";
  for (const Row& row : rows) {
    for (size_t line = 0; line < row.Lines.size(); line++) {
      svg << "<text x=\"" << labelsX << "\" y=\"" << row.Y + 10 + int(line) * kLineHeight << "\">"
          << Escaped(row.Lines[line]) << "</text>\n";
    }
  }
  // A mark on the left edge of the cell where a region starts.
  for (const RomRegion& region : labelled) {
    const size_t at = BlockAt(blocks, region.Start);
    // This skips regions whose start lies in no block, the same ones that got no label.
    if (at == blocks.size()) {
      continue;
    }
    const Row& row = rows[at / columns];
    // The mark is 2 pixels wide and sits in the gap just left of the cell, 1 pixel taller than the
    // cell at each end.
    svg << "<rect class=\"start\" x=\"" << gridX + int(at - row.First) * kPitch - 2 << "\" y=\"" << row.Y - 1
        << "\" width=\"2\" height=\"" << kCell + 2 << "\" fill=\"#000000\"/>\n";
  }
  svg << "</g>\n<g id=\"legend\">\n";
  // The legend goes through the states in enum order and skips any with no blocks, so its lines
  // match legendLines.
  for (size_t state = 0; state < kBlockStateCount; state++) {
    if (counts[state] == 0) {
      continue;
    }
    const BlockState s = BlockState(state);
    svg << "<rect class=\"swatch\" x=\"" << kMargin << "\" y=\"" << legendY << "\" width=\"" << kCell
        << "\" height=\"" << kCell << "\" fill=\"" << BlockStateColour(s)
        << (s == BlockState::NotReached ? "\" stroke=\"#969696" : "") << "\"/>\n"
        << "<text x=\"" << kMargin + kCell + 8 << "\" y=\"" << legendY + 10 << "\">"
        << Escaped(std::string(BlockStateText(s)) + ": " + std::to_string(counts[state])) << "</text>\n";
    legendY += 18;
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

FlashMapPicture FlashMapOf(const SIM_BIOS& Bios, fileio::ByteView RomBefore,
                           fileio::ByteView RomAfter, const std::optional<RomRange>& TornWrite) {
  FlashMapPicture picture;
  // The profile's name field is read only up to SIM_BIOS_PROFILE_NAME_SIZE bytes, so a name that
  // fills the field without a terminator is still bounded.
  picture.Platform = std::string(Bios.Profile.Name, strnlen(Bios.Profile.Name, SIM_BIOS_PROFILE_NAME_SIZE));
  picture.RomBase = Bios.Flash.RomBase;
  picture.RomSize = Bios.Flash.RomSize;
  picture.Blocks = ClassifyBlocks(Bios, RomBefore, RomAfter, TornWrite);
  picture.Regions = ProfileRegions(Bios.Profile);
  return picture;
}

}  // namespace updsim
