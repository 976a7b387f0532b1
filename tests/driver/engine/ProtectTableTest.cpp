// The debug table of the block table's reservations.
#include "driver/engine/BlockEngine.h"
#include "tests/driver/engine/EngineFixture.h"

namespace {
using enginetest::BlockEngineTest;
using testing::HasSubstr;

// Twenty 64K entries with status 1 at entries 1, 9 and 17. Each entry prints as one character, R
// for status 1 and a dot otherwise, with eight to a group and two groups to a line.
TEST_F(BlockEngineTest, ProtectTableShowsSixteenBlocksALine) {
  StartPlatform();
  std::vector<BLOCK_TABLE_ENTRY> table(20);
  for (UINT32 i = 0; i < table.size(); i++) {
    table[i] = {At(i), 0x10000, UINT8(i == 1 || i == 9 || i == 17 ? 1 : 0)};
  }

  ShowBlockProtectTable(table.data(), UINT32(table.size()));

  // Each line starts with the index and address of its first entry, so the second line shows entry
  // 16 at fffe4000. The last line is followed by an empty line.
  EXPECT_EQ(EngineLog(),
            "[      0 ] fffe0000:  ( 64K )     .R...... - .R......\r\n"
            "[     16 ] fffe4000:  ( 64K )     .R..\r\n\r\n");
}

TEST_F(BlockEngineTest, ProtectTableWritesOneMessagePerSixteenLines) {
  StartPlatform();
  std::vector<BLOCK_TABLE_ENTRY> table(257);
  for (UINT32 i = 0; i < table.size(); i++) {
    table[i] = {0xFF000000u + i * 0x1000, 0x1000, 0};
  }

  ShowBlockProtectTable(table.data(), UINT32(table.size()));

  std::string log = EngineLog();
  // The log writes each line break as CR LF.
  EXPECT_THAT(log, HasSubstr("[    240 ] ff0f0000:  (  4K )     ........ - ........\r\n\r\n"
                             "[    256 ] ff100000:  (  4K )     .\r\n\r\n"));
  // Sixteen full lines end with one extra CR LF. The lone entry 256 then makes a last, short line
  // with its own closing empty line.
  EXPECT_EQ(log.size(), 16 * std::string("[      0 ] ff000000:  (  4K )     ........ - ........\r\n").size() + 2 +
                            std::string("[    256 ] ff100000:  (  4K )     .\r\n\r\n").size());
}

}  // namespace
