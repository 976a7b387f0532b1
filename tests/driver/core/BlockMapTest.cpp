// The block-status map in the debug log, over a provider standing for the
// block table and the ROM maps of a 16 MiB part of 4 KiB blocks.
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/core/Debug.h"
#include "driver/core/DebugBlockMap.h"
#include "tests/driver/core/DriverHarness.h"

namespace {
using drivertest::DriverTest;

// The map covers the blocks from this base, so block i of the part starts at kRomBase + i *
// kBlock; the debug reports below use exactly these addresses.
constexpr UINT32 kRomBase = 0xFF000000;
// Each block is 4 KiB, so BlockIndex(0xFF003000) is 3 and block 16 starts at offset 0x10000.
constexpr UINT32 kBlock = 0x1000;

// Converts a reported address back to its block number, e.g. (0xFF010000 - 0xFF000000) / 0x1000 =
// 16; the status, region and external callbacks all key on this index.
UINT32 BlockIndex(UINT32 Address) { return (Address - kRomBase) / kBlock; }

// Provider's block count: reports for block 300 and above fall outside the part and are dropped,
// which ReportsBeyondThePartAreNotRecorded relies on.
UINT32 Blocks() { return 300; }
UINT32 RomBase() { return kRomBase; }
// Blocks 0-3 are reserved.
UINT8 StatusAt(UINT32 Address) { return BlockIndex(Address) < 4 ? 1 : 0; }
// Blocks 0-15 are private (17h), 16-31 protected type 2, 48-63 type 40h.
BOOLEAN RegionAt(UINT32 Address, UINT8* Type) {
  UINT32 index = BlockIndex(Address);
  // Blocks 32-47 and 64 onward have no region, e.g. index 40 gives FALSE and the region column
  // shows plain cells there.
  if (index < 32 || (index >= 48 && index < 64)) {
    *Type = index < 16 ? 0x17 : index < 32 ? 0x02 : 0x40;
    return TRUE;
  }
  return FALSE;
}
// The two providers below differ only in this callback, which decides whether the external-region
// column is filled at all.
BOOLEAN HasExternal() { return TRUE; }
BOOLEAN NoExternal() { return FALSE; }
// Blocks 0-15 in the descriptor region, 16-23 in the BIOS region.
BOOLEAN ExternalAt(UINT32 Address, UINT8* Type) {
  UINT32 index = BlockIndex(Address);
  if (index < 24) {
    *Type = index < 16 ? 0 : 1;
    return TRUE;
  }
  return FALSE;
}
const CHAR16* ExternalName(UINT8 Type) { return Type == 0 ? u"Descriptor" : u"BIOS"; }

// Field order of the provider: block count, base, status, region, external present, external
// lookup, external name.
const BLOCK_MAP_PROVIDER kWithExternal = {Blocks, RomBase, StatusAt, RegionAt, HasExternal, ExternalAt, ExternalName};
const BLOCK_MAP_PROVIDER kWithoutExternal = {Blocks, RomBase, StatusAt, RegionAt, NoExternal, ExternalAt, ExternalName};

// The log's opening legend; it is all the log holds until a full group of 128 blocks has been
// reported.
const char* const kLegend =
    " Hex |base32\r\n-----+------\r\n"
    "  Fh |  f\r\n 10h |  g\r\n 11h |  h\r\n 12h |  i\r\n 13h |  j\r\n 14h |  k\r\n 15h |  l\r\n 16h |  m\r\n"
    " 17h |  n\r\n 18h |  o\r\n 19h |  p\r\n 1Ah |  q\r\n 1Bh |  r\r\n 1Ch |  s\r\n 1Dh |  t\r\n 1Eh |  u\r\n"
    " 1Fh |  v\r\n";

// Sixteen block cells as two groups of eight joined by " - ", all plain, for columns where no
// block has a mark.
const char* const kCells = "........ - ........";
// The status column produced by Report: even blocks written (W), odd ones equal (.), for every
// line.
const char* const kStatus = "W.W.W.W. - W.W.W.W.";

// Builds one expected map line of 16 blocks starting at block First. For First = 16 the head holds
// the offset 0x10000 right-aligned in eight hex digits and the address ff010000. The reserved,
// status, region and external columns follow, four spaces apart.
std::string Line(UINT32 First, const std::string& Reserved, const std::string& Region, const std::string& External) {
  char head[64];
  // 64 bytes hold the bracketed offset, the address and the padding; the offset and address take
  // at most eight hex digits each.
  snprintf(head, sizeof(head), "[ %8x ] %08x:              ", First * kBlock, kRomBase + First * kBlock);
  return head + Reserved + "    " + kStatus + "    " + Region + "    " + External + "\r\n";
}

class BlockMapTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    AddVolume("usb", VolumeKind::Usb);
    ASSERT_EQ(StartDriver(), EFI_SUCCESS);
    SetDebugSwitch(TRUE);
  }

  // Reports blocks [From, To), even ones written ("W"), odd ones equal (".").
  void Report(UINT32 From, UINT32 To) {
    for (UINT32 i = From; i < To; i++) {
      LogBlockStatus(kRomBase + i * kBlock, i % 2 == 0 ? u'W' : u'.');
    }
  }
};

TEST_F(BlockMapTest, EveryHundredTwentyEightBlocksMakeEightLines) {
  SetBlockMapProvider(&kWithExternal);

  // 127 reports fall one short of the 128 that make a group, so nothing but the legend is in the
  // log yet.
  Report(0, 127);
  EXPECT_EQ(Log("usb"), kLegend);
  // The 128th report completes the group, and all eight lines of 16 blocks are written at once.
  Report(127, 128);

  const std::string uniformNone = "[                 ]";
  std::string expected = kLegend;
  // Blocks 0-3 are reserved (R), and blocks 0-15 are all of region type 17h, shown as n. The whole
  // line lies in the descriptor region, so the external column shows the name bracketed instead of
  // per-block cells.
  expected += Line(0, "RRRR.... - ........", "nnnnnnnn - nnnnnnnn", "[ Descriptor      ]");
  // Blocks 16-23 are in the BIOS region (B) and 24-31 are in none (.); a mixed line shows cells,
  // not a name.
  expected += Line(16, kCells, "22222222 - 22222222", "BBBBBBBB - ........");
  // No block of 32-47 lies in an external region, so the uniform column is an empty bracket of the
  // same width.
  expected += Line(32, kCells, kCells, uniformNone);
  // Region type 40h prints as ? in every cell of blocks 48-63.
  expected += Line(48, kCells, "???????? - ????????", uniformNone);
  for (UINT32 first = 64; first < 128; first += 16) {
    expected += Line(first, kCells, kCells, uniformNone);
  }
  EXPECT_EQ(Log("usb"), expected);
}

TEST_F(BlockMapTest, WithoutExternalRegionsTheLastColumnIsEmpty) {
  SetBlockMapProvider(&kWithoutExternal);

  Report(0, 128);

  const std::string first = Line(0, "RRRR.... - ........", "nnnnnnnn - nnnnnnnn", "");
  // Only the first map line is compared; with no external regions its last column is empty, so the
  // line ends right after the region cells.
  EXPECT_EQ(Log("usb").substr(strlen(kLegend), first.size()), first);
}

TEST_F(BlockMapTest, BlankLineAfterEveryTwoHundredFiftySixBlocks) {
  SetBlockMapProvider(&kWithoutExternal);

  Report(0, 256);
  const std::string log = Log("usb");

  // 256 blocks make sixteen 16-block lines of equal length, plus 2 bytes for the blank line that
  // follows every 256 blocks.
  EXPECT_EQ(log.size(), strlen(kLegend) + 16 * Line(0, kCells, kCells, "").size() + 2);
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
}

TEST_F(BlockMapTest, ReportsBeyondThePartAreNotRecorded) {
  SetBlockMapProvider(&kWithoutExternal);

  Report(0, 300);
  const size_t full = Log("usb").size();
  // Blocks 300-399 lie beyond Blocks(), so not even a partial group from them reaches the log.
  Report(300, 400);

  EXPECT_EQ(Log("usb").size(), full);
}

TEST_F(BlockMapTest, NothingWhileDebugOutputIsOff) {
  SetBlockMapProvider(&kWithExternal);
  SetDebugSwitch(FALSE);

  // Reports made while output is off are not counted toward a group.
  Report(0, 128);
  SetDebugSwitch(TRUE);
  // 127 reports after switching back on still fall one short of 128, so the log holds only the
  // legend.
  Report(0, 127);

  EXPECT_EQ(Log("usb"), kLegend);
}
}  // namespace
