// 21h and 20h: the EC part's size answered by index or as a "$ECINFO_"
// list, and the EC part written block by block, never past its end.
#include <cstring>
#include <functional>
#include <vector>

#include "HandlersFixture.h"
#include "sim/bios/handlers/Ec.h"

namespace simbios_test {
namespace {

constexpr UINT32 kData = kS1;  // 20h data, up to 64 KiB
constexpr UINT32 kBlock = kS2;  // the 21h block

class SimBiosEcTest : public SimBiosHandlersTest {
 protected:
  // Restarts the BIOS with the EC companion cleared and then given exactly these part sizes and
  // Lacks flags, so each use starts with no part written and no writes counted.
  void WithParts(const std::vector<UINT32>& parts, UINT32 lacks = 0) {
    SIM_BIOS_PROFILE profile = SmallProfile();
    profile.Companions.Ec = {};
    profile.Companions.Ec.PartCount = UINT32(parts.size());
    std::copy(parts.begin(), parts.end(), profile.Companions.Ec.PartSizes);
    profile.Companions.Lacks = lacks;
    Restart(profile);
  }
  // Builds a request: a zeroed block, the "$BUFFER_" tag, then Size as four bytes at offset 8 in
  // host byte order.
  void PutInfoRequest(UINT32 size) {
    std::memset(Arena(kBlock), 0, SIM_BIOS_EC_INFO_BLOCK_SIZE);
    std::memcpy(Arena(kBlock), "$BUFFER_", 8);
    std::memcpy(Arena(kBlock) + 8, &size, 4);
  }
  std::vector<UINT8> Pattern(UINT32 length, UINT8 seed) {
    std::vector<UINT8> bytes(length);
    for (UINT32 i = 0; i < length; i++) {
      bytes[i] = UINT8(i * 7 + seed);
    }
    return bytes;
  }
  // One 20h of Data as block Index with Action; returns AL.
  UINT8 Write(const std::vector<UINT8>& data, UINT8 index, UINT8 action = 0) {
    std::memcpy(Arena(kData), data.data(), data.size());
    // The block index goes in CH and the action in CL, with the data at kData; the length is the
    // last register argument.
    return Al(Smi(Call(0x20, (UINT32(index) << 8) | action, kData, UINT32(data.size()))));
  }
  std::vector<UINT8> Part() {
    UINT32 size = 0;
    const UINT8* part = SimBiosEcPart(bios_.get(), &size);
    // Returns an empty vector while there is no part.
    return part == nullptr ? std::vector<UINT8>{} : std::vector<UINT8>(part, part + size);
  }
};

// Describes one 21h call. Ch is sent in CH, Spoil may damage the prepared block, and Cl is the
// answer expected when Status is 0.
struct InfoCase {
  const char* Name;
  std::vector<UINT32> Parts;
  UINT32 Lacks;
  UINT32 RequestSize;
  UINT8 Ch;
  std::function<void(UINT8*)> Spoil;
  UINT8 Status;
  UINT8 Cl;                    // when the status is 0
  std::vector<UINT32> Listed;  // a "$ECINFO_" answer's sizes; empty: the block comes back as sent
};

class SimBiosEcInfoTest : public SimBiosEcTest, public testing::WithParamInterface<InfoCase> {};

TEST_P(SimBiosEcInfoTest, AnswersThePartSize) {
  const InfoCase& c = GetParam();
  WithParts(c.Parts, c.Lacks);
  PutInfoRequest(c.RequestSize);
  if (c.Spoil) {
    c.Spoil(Arena(kBlock));
  }
  // Taken after Spoil, so failing cases compare against the damaged block.
  const std::vector<UINT8> sent = Bytes(kBlock, SIM_BIOS_EC_INFO_BLOCK_SIZE);

  HW_SMI_REGISTERS out = Smi(Call(0x21, UINT32(c.Ch) << 8, kBlock));

  EXPECT_EQ(Al(out), c.Status);
  std::vector<UINT8> block = Bytes(kBlock, SIM_BIOS_EC_INFO_BLOCK_SIZE);
  if (c.Status != SIM_BIOS_STATUS_SUCCESS || c.Listed.empty()) {
    EXPECT_EQ(block, sent);
  } else {
    // The expected list is "$ECINFO_", the count at offset 8, the sizes from offset 12 and zeros
    // after them. For parts 0x10000 and 0x8000 that is 2 at 8, 0x10000 at 12 and 0x8000 at 16.
    std::vector<UINT8> expected(SIM_BIOS_EC_INFO_BLOCK_SIZE, 0);
    std::memcpy(expected.data(), "$ECINFO_", 8);
    UINT32 count = UINT32(c.Listed.size());
    std::memcpy(&expected[8], &count, 4);
    std::memcpy(&expected[12], c.Listed.data(), 4 * count);
    EXPECT_EQ(block, expected);
  }
  if (c.Status == SIM_BIOS_STATUS_SUCCESS) {
    // CH must come back as sent.
    EXPECT_EQ(UINT8(out.Ecx), c.Cl);
    EXPECT_EQ(UINT8(out.Ecx >> 8), c.Ch);
  }
}

// In these cases, CH 0xFF answers one part by index in CL, while several parts come back as a list
// with CL 0xFF. A part size with no index gives CL 0xFF, and CH 2 is refused.
INSTANTIATE_TEST_SUITE_P(
    Answers, SimBiosEcInfoTest,
    testing::Values(
        InfoCase{"OnePartByIndex", {0x20000}, 0, 0x20000, 1, nullptr, 0, 1, {}},
        InfoCase{"OnePartOfTheLargestSize", {0x200000}, 0, 0x10000, 0, nullptr, 0, 5, {}},
        InfoCase{"OnePartOfNoTableSize", {0x30000}, 0, 0x20000, 1, nullptr, 0, 0xFF, {}},
        InfoCase{"ImageOfNoTableSize", {0x20000}, 0, 0x18000, 0xFF, nullptr, 0, 1, {}},
        InfoCase{"SeveralPartsAsAList", {0x10000, 0x8000}, 0, 0x18000, 0xFF, nullptr, 0, 0xFF, {0x10000, 0x8000}},
        InfoCase{"TenParts", std::vector<UINT32>(10, 0x1000), 0, 0x10000, 0, nullptr, 0, 0xFF,
                 std::vector<UINT32>(10, 0x1000)},
        InfoCase{"LackedQuery", {0x20000}, SIM_BIOS_LACKS_EC_INFO, 0x20000, 1, nullptr, 0xEF, 0, {}},
        InfoCase{"WrongSignature", {0x20000}, 0, 0x20000, 1, [](UINT8* b) { b[1] = 'b'; }, 0xEF, 0, {}},
        InfoCase{"IndexNotTheSizes", {0x20000}, 0, 0x20000, 2, nullptr, 0xEF, 0, {}}),
    [](const testing::TestParamInfo<InfoCase>& Info) { return std::string(Info.param.Name); });

// The TenParts answer fills 12 + 4 * 10 = 52 bytes, so a block starting 16 bytes before the
// arena's end cannot be reached in full.
TEST_F(SimBiosEcTest, InfoBlockOutOfReachIsNotSupported) {
  EXPECT_EQ(Al(Smi(Call(0x21, 0x100, kUnmapped))), SIM_BIOS_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(Al(Smi(Call(0x21, 0x100, kArenaBase + kArenaSize - 16))), SIM_BIOS_STATUS_NOT_SUPPORTED);
}

// The second block is written first, so its place comes from the index alone: index 1 times
// 0x10000 bytes lands at 0x10000.
TEST_F(SimBiosEcTest, BlocksLandAtIndexTimesLength) {
  WithParts({0x20000});
  const std::vector<UINT8> second = Pattern(0x10000, 2);
  const std::vector<UINT8> first = Pattern(0x10000, 1);

  EXPECT_EQ(Write(second, 1, 5), SIM_BIOS_STATUS_SUCCESS);
  EXPECT_EQ(Write(first, 0), SIM_BIOS_STATUS_SUCCESS);

  std::vector<UINT8> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Part(), expected);
  EXPECT_EQ(SimBiosEcWrites(bios_.get()), 2u);
  // The action byte is the caller's to give; the log keeps it.
  EXPECT_EQ(UINT8(SimBiosLogEntry(&bios_->Log, 0)->In.Ecx), 5);
}

// Parts of 0x10000 and 0x8000 make a 0x18000-byte part. Block 2 of 0x8000 bytes lands at 0x10000,
// and every other byte reads 0xFF.
TEST_F(SimBiosEcTest, UnwrittenBytesOfThePartAreErased) {
  WithParts({0x10000, 0x8000});
  const std::vector<UINT8> block = Pattern(0x8000, 3);

  EXPECT_EQ(Write(block, 2), SIM_BIOS_STATUS_SUCCESS);

  std::vector<UINT8> expected(0x18000, 0xFF);
  std::copy(block.begin(), block.end(), expected.begin() + 0x10000);
  EXPECT_EQ(Part(), expected);
}

TEST_F(SimBiosEcTest, RefusedWritesChangeNothing) {
  struct Case {
    const char* What;
    std::vector<UINT32> Parts;
    UINT32 Lacks;
    HW_SMI_REGISTERS Registers;
    UINT8 Status;
  } cases[] = {
      {"past the end of the part", {0x20000}, 0, Call(0x20, 0x0200, kData, 0x10000), SIM_BIOS_STATUS_WRITE_FAILED},
      {"past the end of several parts", {0x10000, 0x8000}, 0, Call(0x20, 0x0100, kData, 0x10000),
       SIM_BIOS_STATUS_WRITE_FAILED},
      {"the whole image larger than the part", {0x10000}, 0, Call(0x20, 0, kData, 0x10001),
       SIM_BIOS_STATUS_WRITE_FAILED},
      {"data out of reach", {0x20000}, 0, Call(0x20, 0, kUnmapped, 0x100), SIM_BIOS_STATUS_WRITE_FAILED},
      {"no data", {0x20000}, 0, Call(0x20, 0, kData, 0), SIM_BIOS_STATUS_NOT_SUPPORTED},
      {"a BIOS without EC writes", {0x20000}, SIM_BIOS_LACKS_EC_WRITE, Call(0x20, 0, kData, 0x100),
       SIM_BIOS_STATUS_NOT_SUPPORTED},
  };
  // Index 2 of 0x10000 bytes starts at the end of a 0x20000 part, and index 1 ends at 0x20000,
  // past 0x18000. 0x10001 bytes exceed 0x10000. Only the empty write and the lacked write get
  // NOT_SUPPORTED instead of WRITE_FAILED.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WithParts(c.Parts, c.Lacks);
    // One accepted write first, so that the part exists to stay unchanged.
    const UINT8 first = Write(Pattern(0x100, 9), 0);
    // The only lack used here is SIM_BIOS_LACKS_EC_WRITE, which refuses this first write too.
    ASSERT_EQ(first, c.Lacks == 0 ? SIM_BIOS_STATUS_SUCCESS : SIM_BIOS_STATUS_NOT_SUPPORTED);
    const std::vector<UINT8> before = Part();

    EXPECT_EQ(Al(Smi(c.Registers)), c.Status);

    EXPECT_EQ(Part(), before);
    // Refused writes are not counted: the tally stays at the one accepted write, or at 0 when
    // writes are lacked.
    EXPECT_EQ(SimBiosEcWrites(bios_.get()), c.Lacks == 0 ? 1u : 0u);
  }
}

}  // namespace
}  // namespace simbios_test
