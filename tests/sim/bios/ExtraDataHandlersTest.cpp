// Extra data items in the simulated BIOS: announced through 41h, received
// through 42h block by block in order, kept by type once whole; blocks that
// do not fit the announcement are refused until the next 41h.
#include <cstring>
#include <vector>

#include "HandlersFixture.h"
#include "sim/bios/handlers/ExtraData.h"

namespace simbios_test {
namespace {

class SimBiosExtraDataTest : public SimBiosHandlersTest {
 protected:
  void SetUp() override {
    SimBiosHandlersTest::SetUp();
    Restart(SmallProfile());
  }
  // 41h: Type with the size given in bytes (or SizeIndex).
  UINT8 Announce(UINT8 Type, UINT32 Size, UINT8 SizeIndex = 0xFF) {
    std::memset(Arena(kS1), 0, 52);
    std::memcpy(Arena(kS1), "$EDI", 4);
    Arena(kS1)[4] = 14;
    Arena(kS1)[8] = Type;
    Arena(kS1)[9] = SizeIndex;
    std::memcpy(Arena(kS1) + 10, &Size, 4);
    return Al(Smi(Call(0x41, kS1)));
  }
  // 42h: Bytes as block Block with Action.
  UINT8 Send(const std::vector<UINT8>& Bytes, UINT8 Block, UINT8 Action) {
    std::memcpy(Arena(kS2), Bytes.data(), Bytes.size());
    return Al(Smi(Call(0x42, UINT32(Action) | UINT32(Block) << 8, kS2, UINT32(Bytes.size()))));
  }
  std::vector<UINT8> Item(UINT8 Type) {
    UINT32 length = 0;
    const UINT8* bytes = SimBiosExtraDataItem(bios_.get(), Type, &length);
    return bytes == nullptr ? std::vector<UINT8>() : std::vector<UINT8>(bytes, bytes + length);
  }
  UINT32 Writes(UINT8 Type) { return bios_->Companions.ExtraData.Items[Type - 4].Writes; }
};

std::vector<UINT8> Filled(size_t Length, UINT8 Value) { return std::vector<UINT8>(Length, Value); }

std::vector<UINT8> Joined(const std::vector<UINT8>& A, const std::vector<UINT8>& B) {
  std::vector<UINT8> joined = A;
  joined.insert(joined.end(), B.begin(), B.end());
  return joined;
}

TEST_F(SimBiosExtraDataTest, AnItemInBlocksIsKeptWholeByType) {
  ASSERT_EQ(Announce(7, 48), 0);
  EXPECT_EQ(Send(Filled(32, 1), 0, 0xEF), 0);
  EXPECT_TRUE(Item(7).empty());  // not yet whole
  EXPECT_EQ(Send(Filled(16, 2), 1, 0), 0);
  EXPECT_EQ(Item(7), Joined(Filled(32, 1), Filled(16, 2)));
  EXPECT_EQ(Writes(7), 1u);
  // The next item of the type replaces it; other types keep theirs.
  ASSERT_EQ(Announce(0x0C, 2), 0);
  EXPECT_EQ(Send(Filled(2, 9), 0, 0), 0);
  ASSERT_EQ(Announce(7, 4), 0);
  EXPECT_EQ(Send(Filled(4, 3), 0, 0), 0);
  EXPECT_EQ(Item(7), Filled(4, 3));
  EXPECT_EQ(Writes(7), 2u);
  EXPECT_EQ(Item(0x0C), Filled(2, 9));
}

struct BadBlockCase {
  const char* what;
  UINT8 block;
  UINT8 action;
  UINT32 length;
};

// After a first block of 16 bytes of a 32-byte item.
TEST_F(SimBiosExtraDataTest, ABlockThatDoesNotFitIsRefusedAndSoIsTheRest) {
  const BadBlockCase cases[] = {
      {"out of order", 2, 0, 16},
      {"the first again", 0, 0, 16},
      {"more than announced", 1, 0, 17},
      {"the last block leaves it short", 1, 0, 8},
      {"an unknown action", 1, 0x12, 16},
  };
  for (const BadBlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    Restart(SmallProfile());
    ASSERT_EQ(Announce(5, 32), 0);
    ASSERT_EQ(Send(Filled(16, 1), 0, 0xEF), 0);
    EXPECT_EQ(Send(Filled(c.length, 2), c.block, c.action), SIM_BIOS_STATUS_WRITE_FAILED);
    // The item is gone: even the right block is refused now.
    EXPECT_EQ(Send(Filled(16, 2), 1, 0), SIM_BIOS_STATUS_WRITE_FAILED);
    EXPECT_TRUE(Item(5).empty());
    // A new announcement starts afresh.
    ASSERT_EQ(Announce(5, 1), 0);
    EXPECT_EQ(Send(Filled(1, 4), 0, 0), 0);
    EXPECT_EQ(Item(5), Filled(1, 4));
  }
}

TEST_F(SimBiosExtraDataTest, AnnouncementsItCannotTakeAreRefused) {
  EXPECT_EQ(Announce(5, 0xFF0001), SIM_BIOS_STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(Announce(5, 0xFF0000), 0);
  // An empty item has nothing to receive: data after it is not kept.
  EXPECT_EQ(Announce(5, 0), 0);
  EXPECT_EQ(Send(Filled(4, 1), 0, 0), 0);
  EXPECT_TRUE(Item(5).empty());
}

// The PFAT questions are no announcement: an item still arriving is given
// up, and data outside an item is taken but not kept.
TEST_F(SimBiosExtraDataTest, AnotherQuestionEndsTheItem) {
  ASSERT_EQ(Announce(6, 8), 0);
  ASSERT_EQ(Send(Filled(4, 1), 0, 0xEF), 0);
  ASSERT_EQ(Announce(0x58, 0), 0);
  EXPECT_EQ(Send(Filled(4, 1), 1, 0), 0);
  EXPECT_TRUE(Item(6).empty());
  // A type given by size index is no item either.
  ASSERT_EQ(Announce(6, 4, 0x02), 0);
  EXPECT_EQ(Send(Filled(4, 1), 0, 0), 0);
  EXPECT_TRUE(Item(6).empty());
}

}  // namespace
}  // namespace simbios_test
