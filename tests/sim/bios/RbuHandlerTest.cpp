// 4Ch of the simulated BIOS: the OEM secure query, and RBU files gathered
// from their block table, verified and written over the ROM.
#include <cstring>
#include <vector>

#include "HandlersFixture.h"
#include "sim/bios/handlers/BlockTable.h"
#include "sim/bios/handlers/Rbu.h"
#include "tools/fixture/Rbu.h"

namespace simbios_test {
namespace {

// The file's two blocks lie apart in the arena, the second one first.
constexpr UINT32 kFirstBlock = kArenaBase + 0x28000;
constexpr UINT32 kSecondBlock = kArenaBase + 0x18000;
// The first block takes the file's first 0x8000 bytes; the second takes all the rest.
constexpr UINT32 kFirstLength = 0x8000;

// One row of the block table: a 64-bit length, then a 64-bit address, as PutTable writes them.
struct Block {
  UINT64 Length;
  UINT64 Address;
};

class SimBiosRbuTest : public SimBiosHandlersTest {
 protected:
  // Restarts the BIOS with the given query status and legacy-write flag, and action 3, which a
  // flash reports back in ECX. It then fills the ROM with i * 7, so any write of Fd()'s i * 31 + 5
  // pattern shows up.
  void Begin(UINT8 QueryStatus, UINT8 LegacyWrite = 0) {
    SIM_BIOS_PROFILE profile = SmallProfile();
    profile.SecureFlash.RbuQueryStatus = QueryStatus;
    profile.SecureFlash.RbuLegacyWrite = LegacyWrite;
    profile.SecureFlash.RbuAction = 3;
    Restart(profile);
    for (UINT32 i = 0; i < kRomSize; i++) {
      *Rom(kRomBase + i) = UINT8(i * 7);
    }
  }
  // Builds an image of Size bytes whose pattern differs from the one Begin puts in the ROM.
  static fixture::Bytes Fd(UINT32 Size = kRomSize) {
    fixture::Bytes fd(Size);
    for (size_t i = 0; i < fd.size(); i++) {
      fd[i] = UINT8(i * 31 + 5);
    }
    return fd;
  }
  // Clears the table at kS1 and stores Count as 32 bits at offset 0, leaving offsets 4 to 7 zero.
  // Row i starts at 8 + 16 * i as length low, length high, address low, address high. Count may
  // differ from Blocks.size(), so the table tests can claim rows that were never written.
  void PutTable(const std::vector<Block>& Blocks, UINT32 Count) {
    std::memset(Arena(kS1), 0, SIM_BIOS_BLOCK_TABLE_SIZE);
    Put(kS1, Count);
    for (size_t i = 0; i < Blocks.size(); i++) {
      Put(kS1 + 8 + UINT32(i) * 16, UINT32(Blocks[i].Length));
      Put(kS1 + 12 + UINT32(i) * 16, UINT32(Blocks[i].Length >> 32));
      Put(kS1 + 16 + UINT32(i) * 16, UINT32(Blocks[i].Address));
      Put(kS1 + 20 + UINT32(i) * 16, UINT32(Blocks[i].Address >> 32));
    }
  }
  // File in two blocks placed apart, and its table.
  std::vector<Block> Place(const fixture::Bytes& File) {
    // Place needs a file longer than kFirstLength; its second block holds File.size() - 0x8000
    // bytes.
    std::memcpy(Arena(kFirstBlock), File.data(), kFirstLength);
    std::memcpy(Arena(kSecondBlock), File.data() + kFirstLength, File.size() - kFirstLength);
    std::vector<Block> blocks{{kFirstLength, kFirstBlock}, {File.size() - kFirstLength, kSecondBlock}};
    PutTable(blocks, 2);
    return blocks;
  }
  // Calls sub-function 4Ch with the file length and the table at kS1. These tests use mode 1 for
  // the query and for verifying, and mode 0 for flashing.
  HW_SMI_REGISTERS Send(UINT32 Length, UINT32 Mode) { return Smi(Call(0x4C, Length, kS1, Mode)); }
  std::vector<UINT8> RomBytes() { return {Rom(kRomBase), Rom(kRomBase) + kRomSize}; }
  void Put(UINT32 Address, UINT32 Value) { std::memcpy(Arena(Address), &Value, 4); }
};

TEST_F(SimBiosRbuTest, ALegacyPlatformAnswersEveryCallNotSupported) {
  Begin(SIM_BIOS_STATUS_NOT_SUPPORTED);
  // A table of count 1 and no rows; with a length of 0 the call is a query.
  PutTable({}, 1);
  EXPECT_EQ(Al(Send(0, 1)), SIM_BIOS_STATUS_NOT_SUPPORTED);
  fixture::Bytes file = fixture::RbuImageFile(Fd());
  Place(file);
  EXPECT_EQ(Al(Send(UINT32(file.size()), 1)), SIM_BIOS_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(Al(Send(UINT32(file.size()), 0)), SIM_BIOS_STATUS_NOT_SUPPORTED);
}

TEST_F(SimBiosRbuTest, TheQueryAnswersTheProfilesStatus) {
  for (UINT8 status : {UINT8(0x00), UINT8(0x01)}) {
    // Restarts for each status, so each answer comes only from that profile.
    Begin(status);
    PutTable({}, 1);
    HW_SMI_REGISTERS out = Send(0, 1);
    EXPECT_EQ(Al(out), status);
    EXPECT_EQ(Ah(out), 0);
  }
}

TEST_F(SimBiosRbuTest, AVerifiedFileIsGatheredFromItsBlocksAndLeavesTheRom) {
  Begin(0);
  fixture::Bytes file = fixture::RbuImageFile(Fd(), {0x20, true, 0x40});
  Place(file);
  std::vector<UINT8> before = RomBytes();
  HW_SMI_REGISTERS out = Send(UINT32(file.size()), 1);
  EXPECT_EQ(Al(out), 0);
  EXPECT_EQ(Ah(out), SIM_BIOS_RBU_AUTHENTICATED);
  EXPECT_EQ(RomBytes(), before);
}

TEST_F(SimBiosRbuTest, AFlashWritesTheRawFdAndAnswersTheAction) {
  Begin(0);
  fixture::Bytes fd = Fd();
  fixture::Bytes file = fixture::RbuImageFile(fd);
  Place(file);
  HW_SMI_REGISTERS out = Send(UINT32(file.size()), 0);
  EXPECT_EQ(Al(out), 0);
  EXPECT_EQ(Ah(out), SIM_BIOS_RBU_FLASHED);
  // The low byte of ECX carries the profile's RbuAction, set to 3 in Begin.
  EXPECT_EQ(UINT8(out.Ecx), 3);
  EXPECT_EQ(RomBytes(), std::vector<UINT8>(fd.begin(), fd.end()));
}

struct RefusedCase {
  const char* Name;
  fixture::Bytes File;
};

// The two 0xFF bytes raise the claimed length. The resize to 0x8100 bytes keeps a 0x100-byte tail
// past kFirstLength, so Place still fills both blocks.
fixture::Bytes Truncated() {
  // A server block that claims more than the file holds.
  fixture::Bytes file = fixture::RbuImageFile(fixture::Bytes(kRomSize, 0x11), {0x20, true, 0x40});
  file[0x24] = 0xFF;
  file[0x25] = 0xFF;
  file.resize(0x8000 + 0x100);
  return file;
}

class SimBiosRbuRefused : public SimBiosRbuTest, public ::testing::WithParamInterface<RefusedCase> {};

// Verify refuses (with the legacy-write bit when the profile allows it);
// a flash writes nothing.
TEST_P(SimBiosRbuRefused, VerifyAndFlashRefuse) {
  const fixture::Bytes& file = GetParam().File;
  // Both settings of the legacy-write flag are tried. A refusal keeps AL at 0 and sets AH only to
  // the legacy bit, and only on verify.
  for (UINT8 legacy : {UINT8(0), UINT8(1)}) {
    Begin(0, legacy);
    Place(file);
    std::vector<UINT8> before = RomBytes();
    HW_SMI_REGISTERS verify = Send(UINT32(file.size()), 1);
    EXPECT_EQ(Al(verify), 0);
    EXPECT_EQ(Ah(verify), legacy != 0 ? SIM_BIOS_RBU_LEGACY_WRITE : 0);
    HW_SMI_REGISTERS flash = Send(UINT32(file.size()), 0);
    EXPECT_EQ(Al(flash), 0);
    EXPECT_EQ(Ah(flash), 0);
    EXPECT_EQ(RomBytes(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rbu, SimBiosRbuRefused,
    ::testing::Values(
        RefusedCase{"WrongFdChecksum", fixture::RbuImageFile(fixture::Bytes(kRomSize, 1), {}, fixture::RbuChecksum::WrongFd)},
        RefusedCase{"WrongEntireChecksum",
                    fixture::RbuImageFile(fixture::Bytes(kRomSize, 1), {}, fixture::RbuChecksum::WrongEntire)},
        RefusedCase{"FdSmallerThanTheRom", fixture::RbuImageFile(fixture::Bytes(kRomSize - 0x1000, 1))},
        RefusedCase{"ServerBlockPastTheEnd", Truncated()}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.Name; });

// Count is written as given, while Blocks holds the rows actually stored, so the two can disagree.
struct TableCase {
  const char* Name;
  UINT32 Count;
  std::vector<Block> Blocks;
};

class SimBiosRbuTable : public SimBiosRbuTest, public ::testing::WithParamInterface<TableCase> {};

// A table the file cannot be gathered from is not taken.
TEST_P(SimBiosRbuTable, IsAnsweredNotSupported) {
  Begin(0);
  fixture::Bytes file = fixture::RbuImageFile(Fd());
  Place(file);
  PutTable(GetParam().Blocks, GetParam().Count);
  std::vector<UINT8> before = RomBytes();
  EXPECT_EQ(Al(Send(UINT32(file.size()), 0)), SIM_BIOS_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(RomBytes(), before);
}

// The length that makes the second block end exactly at the end of the Fd() file, taking that file
// to be kRomSize + 0x28 bytes. ShorterThanTheFile uses one byte less.
const UINT64 kRest = kRomSize + 0x28 - kFirstLength;

// The cases are a count of 0, a count of 513 (one past 512), a second block one byte short, a
// second block at kUnmapped, and one whose address is 4 GiB above kSecondBlock.
INSTANTIATE_TEST_SUITE_P(
    Rbu, SimBiosRbuTable,
    ::testing::Values(TableCase{"NoBlocks", 0, {}},
                      TableCase{"MoreThan512Blocks", 513, {{kFirstLength, kFirstBlock}, {kRest, kSecondBlock}}},
                      TableCase{"ShorterThanTheFile", 2, {{kFirstLength, kFirstBlock}, {kRest - 1, kSecondBlock}}},
                      TableCase{"UnreachableBlock", 2, {{kFirstLength, kFirstBlock}, {kRest, kUnmapped}}},
                      TableCase{"AddressAbove4GiB", 2, {{kFirstLength, kFirstBlock}, {kRest, 0x100000000ull + kSecondBlock}}}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace simbios_test
