// 48h, the secure platform's capsule service: the query and its "$EXO"
// answer, the hand-over by address (gathered, verified, kept) or on the
// ESP, the refusals; and the 15h writes a secure platform refuses outside
// the capsule phase.
#include <cstring>
#include <vector>

#include "HandlersFixture.h"
#include "sim/bios/handlers/BlockTable.h"
#include "sim/bios/handlers/SecureCapsule.h"
#include "tests/support/TrustedCapsule.h"

namespace simbios_test {
namespace {

// The block table the hand-over reads sits at kS1, the start of the staging area PutTable clears.
constexpr UINT32 kTable = kS1;
// The request record sits at kS2. Both query and hand-over pass it in Edi, and the BIOS may
// rewrite it in place.
constexpr UINT32 kRecord = kS2;
// Capsule bytes go 4 KiB past the record, clear of the 9 bytes PutRecord writes there.
constexpr UINT32 kCapsuleAt = kS2 + 0x1000;

// With the defaults the platform is secure, answers the query with 0, and cannot read from the
// ESP. A status of 0xEF gives the legacy case. CapsuleAction 3 is the value successful hand-overs
// are expected to return in the low byte of Ecx.
SIM_BIOS_PROFILE SecureProfile(UINT8 QueryStatus = 0, UINT8 EspCapable = 0) {
  SIM_BIOS_PROFILE profile = SmallProfile();
  profile.SecureFlash.CapsuleQueryStatus = QueryStatus;
  profile.SecureFlash.EspCapable = EspCapable;
  profile.SecureFlash.CapsuleAction = 3;
  return profile;
}

// Lays out record, block table and capsule in the arena, then hands them to sub-function 48h and
// reads back what the BIOS kept.
class SimBiosSecureCapsuleTest : public SimBiosHandlersTest {
 protected:
  // The trusted capsule is test-wide state set by TrustCapsule. Clearing it here keeps one test's
  // trust from reaching the next.
  void TearDown() override {
    testsupport::TrustNoCapsule();
    SimBiosHandlersTest::TearDown();
  }
  // The verifier is set on the BIOS that Restart has just started. Leaving it out is how
  // NoVerifierTrustsNothing gets a BIOS with no capsule check.
  void StartSecure(const SIM_BIOS_PROFILE& Profile, bool WithVerifier = true) {
    Restart(Profile);
    if (WithVerifier) {
      bios_->Environment.VerifyCapsule = testsupport::VerifyTrustedCapsule;
    }
  }
  // The record is 9 bytes: the 4-byte mark, 9 in byte 4, zeros in bytes 5 to 7, and the flags in
  // byte 8. The query test reads bytes 0 to 3 and 8 back as the answer.
  void PutRecord(UINT8 Flags, const char* Mark = "$EXT") {
    std::memset(Arena(kRecord), 0, 9);
    std::memcpy(Arena(kRecord), Mark, 4);
    Arena(kRecord)[4] = 9;
    Arena(kRecord)[8] = Flags;
  }
  // The table of Blocks {length, address}, the count as given.
  void PutTable(const std::vector<std::pair<UINT64, UINT64>>& Blocks, UINT32 Count) {
    // Clearing the whole table first means no entry from a previous test survives past the blocks
    // given.
    std::memset(Arena(kTable), 0, SIM_BIOS_BLOCK_TABLE_SIZE);
    std::memcpy(Arena(kTable), &Count, 4);
    for (size_t i = 0; i < Blocks.size(); i++) {
      // Entries start at offset 8, each 16 bytes: length, then address. The second entry's length
      // lands at offset 24 and its address at offset 32.
      std::memcpy(Arena(kTable) + 8 + 16 * i, &Blocks[i].first, 8);
      std::memcpy(Arena(kTable) + 16 + 16 * i, &Blocks[i].second, 8);
    }
  }
  // Length bytes of a pattern at Address.
  std::vector<UINT8> PutCapsule(UINT32 Address, UINT32 Length, UINT8 Seed) {
    for (UINT32 i = 0; i < Length; i++) {
      Arena(Address)[i] = UINT8(i * 13 + Seed);
    }
    return Bytes(Address, Length);
  }
  // Size goes in Ecx, the table in Esi and the record in Edi. A size of 0 is the query form used
  // below.
  HW_SMI_REGISTERS HandOver(UINT32 Size) { return Smi(Call(0x48, Size, kTable, kRecord)); }
  std::vector<UINT8> Accepted() const { return testsupport::AcceptedCapsule(bios_.get()); }
};

struct QueryCase {
  const char* Name;
  UINT8 QueryStatus;
  UINT8 EspCapable;
  const char* Mark;  // of the request record
  const char* AnswerMark;
  UINT8 AnswerFlags;
};

class SimBiosSecureQueryTest : public SimBiosSecureCapsuleTest, public testing::WithParamInterface<QueryCase> {};

// A query (size 0) returns the profile's query status, and may rewrite the record. It never hands
// anything over.
TEST_P(SimBiosSecureQueryTest, AnswersTheProfilesStatusAndTheRecord) {
  const QueryCase& c = GetParam();
  StartSecure(SecureProfile(c.QueryStatus, c.EspCapable));
  PutRecord(1, c.Mark);
  HW_SMI_REGISTERS out = Smi(Call(0x48, 0, kTable, kRecord));
  EXPECT_EQ(Al(out), c.QueryStatus);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Arena(kRecord)), 4), c.AnswerMark);
  EXPECT_EQ(Arena(kRecord)[8], c.AnswerFlags);
  EXPECT_FALSE(SimBiosCapsuleOnEsp(bios_.get()));
  EXPECT_TRUE(Accepted().empty());
}

// The answer flags follow EspCapable, not the request: the first two cases ask with flag 1 yet get
// 0. Only a "$EXT" record on a non-legacy platform becomes "$EXO".
INSTANTIATE_TEST_SUITE_P(
    Profiles, SimBiosSecureQueryTest,
    testing::Values(QueryCase{"Secure", 0x00, 0, "$EXT", "$EXO", 0},
                    QueryCase{"SecureWithOtherStatus", 0x05, 0, "$EXT", "$EXO", 0},
                    QueryCase{"EspCapable", 0x00, 1, "$EXT", "$EXO", 1},
                    // Not a record the BIOS knows: left as it came.
                    QueryCase{"NoExtensionRecord", 0x00, 1, "$XYZ", "$XYZ", 1},
                    // A legacy platform answers EFh and leaves the record alone.
                    QueryCase{"Legacy", 0xEF, 1, "$EXT", "$EXT", 1}),
    [](const testing::TestParamInfo<QueryCase>& Info) { return std::string(Info.param.Name); });

// Blocks are gathered in table order, not address order. The first entry lies 0x800 above the
// second, so the kept capsule is the 0x300 bytes at kCapsuleAt+0x800 followed by the 0x41 at
// kCapsuleAt, 0x341 bytes in all.
TEST_F(SimBiosSecureCapsuleTest, GathersTheBlocksInOrderVerifiesAndKeepsTheCapsule) {
  StartSecure(SecureProfile());
  std::vector<UINT8> first = PutCapsule(kCapsuleAt + 0x800, 0x300, 1);
  std::vector<UINT8> second = PutCapsule(kCapsuleAt, 0x41, 7);
  std::vector<UINT8> capsule = first;
  capsule.insert(capsule.end(), second.begin(), second.end());
  // Only the joined sequence is trusted, so a gather in any other order fails verification.
  testsupport::TrustCapsule(capsule);
  PutRecord(0);
  PutTable({{0x300, kCapsuleAt + 0x800}, {0x41, kCapsuleAt}}, 2);

  HW_SMI_REGISTERS out = HandOver(UINT32(capsule.size()));

  EXPECT_EQ(Al(out), 0);
  EXPECT_EQ(UINT8(out.Ecx), 3);  // the profile's action
  EXPECT_EQ(Accepted(), capsule);
  EXPECT_FALSE(SimBiosCapsuleOnEsp(bios_.get()));
}

// RefusedStatus is the profile's CapsuleRefusedStatus, and Status is the AL the hand-over must
// return.
struct RefusalCase {
  const char* Name;
  bool WithVerifier;
  bool Trusted;
  UINT8 RefusedStatus;  // of the profile
  std::vector<std::pair<UINT64, UINT64>> Blocks;
  UINT32 Count;
  UINT32 Size;
  UINT8 Status;
};

class SimBiosCapsuleRefusalTest : public SimBiosSecureCapsuleTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(SimBiosCapsuleRefusalTest, KeepsNothing) {
  const RefusalCase& c = GetParam();
  SIM_BIOS_PROFILE profile = SecureProfile();
  profile.SecureFlash.CapsuleRefusedStatus = c.RefusedStatus;
  StartSecure(profile, c.WithVerifier);
  std::vector<UINT8> capsule = PutCapsule(kCapsuleAt, 0x200, 5);
  if (c.Trusted) {
    testsupport::TrustCapsule(capsule);
  } else {
    // The trusted copy differs only in the capsule's last byte (offset 0x1FF), so the handed-over
    // bytes fail verification.
    std::vector<UINT8> other = capsule;
    other[0x1FF] ^= 1;
    testsupport::TrustCapsule(other);
  }
  PutRecord(0);
  PutTable(c.Blocks, c.Count);

  HW_SMI_REGISTERS out = HandOver(c.Size);

  EXPECT_EQ(Al(out), c.Status);
  EXPECT_TRUE(Accepted().empty());
  EXPECT_FALSE(SimBiosCapsuleOnEsp(bios_.get()));
}

// Verification and table failures return the profile's refused status (0x2B, or 0x31 where the
// profile says so). A block the BIOS cannot reach, either unmapped or above 4 GiB, returns 0xEF. A
// single 0x1FF-byte block is one byte short of the 0x200 size.
INSTANTIATE_TEST_SUITE_P(
    Capsules, SimBiosCapsuleRefusalTest,
    testing::Values(
        RefusalCase{"NoVerifierTrustsNothing", false, true, 0x2B, {{0x200, kCapsuleAt}}, 1, 0x200, 0x2B},
        RefusalCase{"OneByteOff", true, false, 0x2B, {{0x200, kCapsuleAt}}, 1, 0x200, 0x2B},
        RefusalCase{"TheProfilesStatus", true, false, 0x31, {{0x200, kCapsuleAt}}, 1, 0x200, 0x31},
        RefusalCase{"BlocksShortOfTheSize", true, true, 0x2B, {{0x1FF, kCapsuleAt}}, 1, 0x200, 0x2B},
        RefusalCase{"NoBlocks", true, true, 0x2B, {}, 0, 0x200, 0x2B},
        RefusalCase{"MoreBlocksThanTheTableHolds", true, true, 0x2B, {{0x200, kCapsuleAt}}, 513, 0x200, 0x2B},
        RefusalCase{"BlockOutOfReach", true, true, 0x2B, {{0x200, kUnmapped}}, 1, 0x200, 0xEF},
        RefusalCase{"BlockAbove4GiB", true, true, 0x2B, {{0x200, 0x100000000ull + kCapsuleAt}}, 1, 0x200, 0xEF}),
    [](const testing::TestParamInfo<RefusalCase>& Info) { return std::string(Info.param.Name); });

struct EspCase {
  const char* Name;
  UINT8 EspCapable;
  UINT8 Flags;
  bool OnEsp;
};

class SimBiosCapsuleEspTest : public SimBiosSecureCapsuleTest, public testing::WithParamInterface<EspCase> {};

// Address 0 stands for the file on the ESP only where the BIOS reads it
// from there and the tool said so; otherwise it is an address like any.
TEST_P(SimBiosCapsuleEspTest, AddressZeroMeansTheEspFileWhenBothAgree) {
  const EspCase& c = GetParam();
  StartSecure(SecureProfile(0, c.EspCapable));
  PutRecord(c.Flags);
  PutTable({{0x80000, 0}, {0x10, 0x80000}}, 2);

  HW_SMI_REGISTERS out = HandOver(0x80010);

  EXPECT_EQ(SimBiosCapsuleOnEsp(bios_.get()), c.OnEsp);
  EXPECT_EQ(Al(out), c.OnEsp ? 0 : 0xEF);
  if (c.OnEsp) {
    EXPECT_EQ(UINT8(out.Ecx), 3);
  }
  EXPECT_TRUE(Accepted().empty());
}

INSTANTIATE_TEST_SUITE_P(Platforms, SimBiosCapsuleEspTest,
                         testing::Values(EspCase{"CapableAndAsked", 1, 1, true},
                                         EspCase{"NotCapable", 0, 1, false},
                                         EspCase{"NotAsked", 1, 0, false}),
                         [](const testing::TestParamInfo<EspCase>& Info) { return std::string(Info.param.Name); });

// A kept in-memory capsule is dropped when a later hand-over names the ESP file. Afterwards
// Accepted is empty and the ESP flag is set.
TEST_F(SimBiosSecureCapsuleTest, ALaterCapsuleReplacesTheEarlierOne) {
  StartSecure(SecureProfile(0, 1));
  std::vector<UINT8> capsule = PutCapsule(kCapsuleAt, 0x100, 9);
  testsupport::TrustCapsule(capsule);
  PutRecord(0);
  PutTable({{0x100, kCapsuleAt}}, 1);
  ASSERT_EQ(Al(HandOver(0x100)), 0);
  ASSERT_EQ(Accepted(), capsule);

  PutRecord(1);
  PutTable({{0x100, 0}}, 1);
  ASSERT_EQ(Al(HandOver(0x100)), 0);
  EXPECT_TRUE(SimBiosCapsuleOnEsp(bios_.get()));
  EXPECT_TRUE(Accepted().empty());
}

// A query status of 0xEF makes the platform legacy, so even a trusted, well-formed capsule is
// answered 0xEF and nothing is kept.
TEST_F(SimBiosSecureCapsuleTest, ALegacyPlatformAnswersEveryHandOverNotSupported) {
  StartSecure(SecureProfile(0xEF, 1));
  std::vector<UINT8> capsule = PutCapsule(kCapsuleAt, 0x100, 9);
  testsupport::TrustCapsule(capsule);
  PutRecord(0);
  PutTable({{0x100, kCapsuleAt}}, 1);
  EXPECT_EQ(Al(HandOver(0x100)), 0xEF);
  EXPECT_TRUE(Accepted().empty());
}

struct WriteCase {
  const char* Name;
  UINT8 QueryStatus;
  bool CapsulePhase;
  UINT8 Status;
};

class SimBiosSecureWriteTest : public SimBiosSecureCapsuleTest, public testing::WithParamInterface<WriteCase> {};

// A refused 15h write must leave the ROM as Start erased it (0xFF). An accepted one writes the
// 0x5A pattern, checked at the first and last byte of the 4 KiB block.
TEST_P(SimBiosSecureWriteTest, BlockWritesOnlyWhereThePlatformTakesThem) {
  const WriteCase& c = GetParam();
  StartSecure(SecureProfile(c.QueryStatus));
  SimBiosSetCapsulePhase(bios_.get(), c.CapsulePhase ? TRUE : FALSE);
  std::memset(Arena(kS1), 0x5A, 0x1000);

  HW_SMI_REGISTERS out = Smi(Call(0x15, 0x1000, kS1, kRomBase));

  EXPECT_EQ(Al(out), c.Status);
  EXPECT_EQ(*Rom(kRomBase), c.Status == 0 ? 0x5A : 0xFF);
  EXPECT_EQ(*Rom(kRomBase + 0xFFF), c.Status == 0 ? 0x5A : 0xFF);
}

// Any query status other than 0xEF, including 0x05, marks a secure platform, which refuses writes
// with ACCESS_PROHIBITED unless the capsule phase is on.
INSTANTIATE_TEST_SUITE_P(Platforms, SimBiosSecureWriteTest,
                         testing::Values(WriteCase{"Secure", 0x00, false, SIM_BIOS_STATUS_ACCESS_PROHIBITED},
                                         WriteCase{"SecureOtherQueryStatus", 0x05, false,
                                                   SIM_BIOS_STATUS_ACCESS_PROHIBITED},
                                         WriteCase{"SecureInCapsulePhase", 0x00, true, 0},
                                         WriteCase{"Legacy", 0xEF, false, 0}),
                         [](const testing::TestParamInfo<WriteCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace simbios_test
