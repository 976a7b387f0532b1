// The flash map picture: one cell per erase block with its state's fill
// and a title naming its addresses; rows that stay readable on a part of
// 4096 blocks; text escaped; nothing but SVG.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "FlashMapSvgCells.h"
#include "tools/updsim/FlashMap.h"

namespace updsim_test {
namespace {

using updsim::BlockInfo;
using updsim::BlockState;
using updsim::FlashMapPicture;

FlashMapPicture Picture(size_t Blocks, UINT32 BlockSize) {
  FlashMapPicture picture;
  picture.Platform = "test";
  picture.RomSize = UINT32(Blocks * BlockSize);
  picture.RomBase = UINT32(0x100000000ull - picture.RomSize);
  for (size_t i = 0; i < Blocks; i++) {
    picture.Blocks.push_back({UINT32(picture.RomBase + i * BlockSize), BlockSize,
                              BlockState(i % updsim::kBlockStateCount), {}});
  }
  return picture;
}

// Each search restarts one character past the last match, so overlapping matches are also counted.
size_t Count(const std::string& Text, const std::string& Part) {
  size_t count = 0;
  for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) {
    count++;
  }
  return count;
}

TEST(FlashMapSvg, EachBlockIsACellWithItsStateAndAddresses) {
  FlashMapPicture picture = Picture(28, 0x10000);
  picture.Blocks[6].Keeper = "FTW State";
  const std::vector<SvgCell> cells = SvgCells(updsim::FlashMapSvg(picture));

  ASSERT_EQ(cells.size(), picture.Blocks.size());
  for (size_t i = 0; i < cells.size(); i++) {
    EXPECT_EQ(cells[i].Fill, updsim::BlockStateColour(picture.Blocks[i].State)) << i;
    EXPECT_EQ(cells[i].Title.rfind(Hex(picture.Blocks[i].Address) + "-", 0), 0u) << cells[i].Title;
    EXPECT_NE(cells[i].Title.find(updsim::BlockStateText(picture.Blocks[i].State)), std::string::npos)
        << cells[i].Title;
  }
  // A title runs from the block's address to address plus size minus one, then gives the size in
  // KiB and the state's text.
  EXPECT_EQ(cells[0].Title, "0xFFE40000-0xFFE4FFFF, 64 KiB: not written: no write began");
  // Block 6 has state 6, and its keeper is appended to the state text in parentheses.
  EXPECT_EQ(cells[6].Title, "0xFFEA0000-0xFFEAFFFF, 64 KiB: kept: protected region (FTW State)");
}

TEST(FlashMapSvg, StatesHaveDistinctColours) {
  std::set<std::string> colours;
  for (size_t state = 0; state < updsim::kBlockStateCount; state++) {
    colours.insert(updsim::BlockStateColour(BlockState(state)));
  }
  // A fill must identify exactly one state, since the run test finds each block's state by
  // comparing fills.
  EXPECT_EQ(colours.size(), updsim::kBlockStateCount);
}

// The legend lists the states that occur, with their fills and counts.
TEST(FlashMapSvg, LegendCountsTheStatesShown) {
  // Blocks 0, 1, 2 and 4 are Verified and block 3 is KeptPrivate, so the expected legend counts
  // are 4 and 1.
  FlashMapPicture picture = Picture(5, 0x1000);
  picture.Blocks[0].State = picture.Blocks[1].State = picture.Blocks[2].State = BlockState::Verified;
  picture.Blocks[3].State = BlockState::KeptPrivate;
  picture.Blocks[4].State = BlockState::Verified;
  const std::string svg = updsim::FlashMapSvg(picture);

  // Each legend entry is a swatch rect with a lowercase six-digit hex fill, followed on the next
  // line by its label.
  const std::regex swatch("<rect class=\"swatch\"[^>]* fill=\"(#[0-9a-f]{6})\"/>\n<text[^>]*>([^<]*)</text>");
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::sregex_iterator it(svg.begin(), svg.end(), swatch), end; it != end; ++it) {
    entries.push_back({(*it)[1], (*it)[2]});
  }
  // States with no blocks, such as Idle here, get no legend entry.
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                         {updsim::BlockStateColour(BlockState::Verified), "written and verified: 4"},
                         {updsim::BlockStateColour(BlockState::KeptPrivate), "kept: private region: 1"}}));
}

TEST(FlashMapSvg, LargePartGetsRowsOf64WithTheirAddresses) {
  // 4096 blocks of 4 KiB make a 16 MiB part.
  const FlashMapPicture picture = Picture(4096, 0x1000);
  const std::string svg = updsim::FlashMapSvg(picture);

  EXPECT_EQ(SvgCells(svg).size(), 4096u);
  // Every row starts with its first block's address at the left margin.
  const std::string rowStart = "<text x=\"16\" y=\"";
  std::vector<std::string> rows;
  // Other text may also start at x=16, so only labels beginning with "0x" count as row addresses.
  for (size_t at = svg.find(rowStart); at != std::string::npos; at = svg.find(rowStart, at + 1)) {
    const size_t text = svg.find('>', at) + 1;
    if (svg.compare(text, 2, "0x") == 0) {
      rows.push_back(svg.substr(text, svg.find('<', text) - text));
    }
  }
  ASSERT_EQ(rows.size(), 64u);
  for (size_t row = 0; row < rows.size(); row++) {
    // Each row of 64 blocks of 0x1000 spans 0x40000, so row r starts at RomBase + r * 0x40000.
    EXPECT_EQ(rows[row], Hex(UINT32(picture.RomBase + row * 64 * 0x1000))) << row;
  }
}

TEST(FlashMapSvg, RegionsAreListedBesideTheRowWhereTheyStart) {
  FlashMapPicture picture = Picture(32, 0x10000);
  // With 32 blocks of 64 KiB, RomBase is 0xFFE00000, and every region starts at 0xFFF10000, which
  // is block 0x11 = 17.
  picture.Regions = {{updsim::RegionKind::Descriptor, 0x01, picture.RomBase + 0x110000, 0xF0000, "BIOS"},
                     {updsim::RegionKind::Whole, 0x02, picture.RomBase + 0x110000, 0x20000, "Variable"},
                     {updsim::RegionKind::Protected, 0x02, picture.RomBase + 0x110000, 0x20000, "Variable"}};
  const std::string svg = updsim::FlashMapSvg(picture);

  // 16 blocks a row: block 17 is in the second row, which holds the label
  // once for the two maps that name the same region.
  EXPECT_EQ(Count(svg, "0xFFF10000 BIOS | 0xFFF10000 Variable</text>"), 1u) << svg;
  EXPECT_EQ(Count(svg, "class=\"start\""), 2u);
  const std::vector<SvgCell> cells = SvgCells(svg);
  EXPECT_NE(cells[17].Title.find("; in BIOS, Variable"), std::string::npos) << cells[17].Title;
  // Block 16 starts at 0xFFF00000, below every region, so its title names none.
  EXPECT_EQ(cells[16].Title.find("; in"), std::string::npos) << cells[16].Title;
}

TEST(FlashMapSvg, TextIsEscapedAndNothingOutsideIsReferenced) {
  FlashMapPicture picture = Picture(3, 0x1000);
  // The platform name and keeper together carry all five XML-special characters.
  picture.Platform = "A&B <\"x\">";
  picture.Blocks[1].Keeper = "<Me & 'you'>";
  const std::string svg = updsim::FlashMapSvg(picture);

  EXPECT_NE(svg.find("A&amp;B &lt;&quot;x&quot;&gt;"), std::string::npos);
  EXPECT_NE(svg.find("(&lt;Me &amp; &apos;you&apos;&gt;)"), std::string::npos);
  EXPECT_EQ(svg.find("A&B"), std::string::npos);
  // The picture holds no script, link or url() reference, so rendering it loads nothing else.
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_EQ(svg.find("href"), std::string::npos);
  EXPECT_EQ(svg.find("url("), std::string::npos);
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"", 0), 0u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
}  // namespace updsim_test
