// The embedded-image flow's PFAT update: blocks joined with their entries,
// handed to the BIOS one by one, protected blocks skipped, the hooks and
// the completion around it.
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/flows/Completion.h"
#include "driver/secure/Pfat.h"
#include "driver/secure/PfatCalls.h"
#include "tests/driver/secure/PfatFixture.h"

namespace pfattest {
namespace {

using plantest::kBlock;

// The last PFAT block holds a private region.
void ProtectLastBlock(SIM_BIOS_PROFILE* Profile) {
  SIM_BIOS_MAP* map = &Profile->PrivateMap;
  // Appends a private region of one erase block at the start of PFAT block kPfatBlocks - 1, which
  // is block 11.
  map->Entries[map->Count++] = SIM_BIOS_MAP_ENTRY{0, {}, kBase + kBiosOffset + (kPfatBlocks - 1) * kPfatBlock, kBlock, 0};
}

void FailThirdBlock(SIM_BIOS_PROFILE* Profile) {
  Profile->Companions.Pfat.FailBlockSet = 1;
  // Counted from zero, so the third block is the one that fails; the two return-code halves are
  // reported together as 0x8000000000ABCDEF.
  Profile->Companions.Pfat.FailBlock = 2;
  Profile->Companions.Pfat.FailReturnCodeLow = 0x00ABCDEF;
  Profile->Companions.Pfat.FailReturnCodeHigh = 0x80000000;
}

class PfatFlash : public PfatTest {
 protected:
  BOOLEAN Flash(const fixture::Bytes& Data) {
    // Header and certificate sections are built for exactly these bytes, so every block matches
    // its certificate.
    fixture::PfatSections sections = fixture::PfatSectionsFor(Data, Layout());
    return FlashPfatImage(Data.data(), UINT32(Data.size()), sections.Header.data(), UINT32(sections.Header.size()),
                          sections.Certificate.data(), UINT32(sections.Certificate.size()));
  }
  // Block numbers 0 to kPfatBlocks - 1 in order, leaving out those in Skipped.
  static std::vector<UINT32> AllBut(std::vector<UINT32> Skipped) {
    std::vector<UINT32> blocks;
    for (UINT32 i = 0; i < kPfatBlocks; i++) {
      if (std::find(Skipped.begin(), Skipped.end(), i) == Skipped.end()) {
        blocks.push_back(i);
      }
    }
    return blocks;
  }
  // Narrowed to UINT8 because BlockNumbers reports CH.
  static std::vector<UINT8> Numbers(const std::vector<UINT32>& Blocks) { return {Blocks.begin(), Blocks.end()}; }
  // Every call except the last asks for more blocks; Count must be at least 1, since back() is
  // taken.
  static std::vector<UINT8> ActionsFor(size_t Count) {
    std::vector<UINT8> actions(Count, PFAT_ACTION_MORE);
    actions.back() = PFAT_ACTION_LAST;
    return actions;
  }
};

// Eleven of the twelve blocks are written; block 4 is skipped as protected, and block 11 carries
// the last action.
TEST_F(PfatFlash, EveryUnprotectedBlockIsWrittenAndTheProtectedOneKept) {
  StartPfat();
  ASSERT_TRUE(Flash(BiosData()));
  std::vector<UINT32> written = AllBut({kProtectedPfatBlock});
  EXPECT_EQ(BlocksDifferingFrom(OldWithPfatBlocks(written)), std::vector<UINT32>{});
  EXPECT_EQ(BlockNumbers(), Numbers(written));
  EXPECT_EQ(Actions(), ActionsFor(written.size()));
  EXPECT_TRUE(Logged(" [04] block protected (0xffff0000)\r\n"));
  EXPECT_TRUE(Logged(" [11] block updating ( 0x00 )\r\n"));
  EXPECT_NE(Raw().find("PFAT updating    100 % "), std::string::npos);
  // Before-hook with status 0, after-hook with status 1 on success.
  EXPECT_EQ(Hooks(), (std::vector<std::pair<UINT8, UINT8>>{{1, 0}, {2, 1}}));
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_ENTIRE);
  EXPECT_EQ(Bios->Companions.Pfat.BlocksWritten, written.size());
}

// With block 11 protected too, block 10 becomes the call that carries the last action.
TEST_F(PfatFlash, WithTheLastBlockProtectedTheHighestUnprotectedOneIsTheLast) {
  StartPfat(ProtectLastBlock);
  ASSERT_TRUE(Flash(BiosData()));
  std::vector<UINT32> written = AllBut({kProtectedPfatBlock, kPfatBlocks - 1});
  EXPECT_EQ(BlockNumbers(), Numbers(written));
  EXPECT_EQ(Actions(), ActionsFor(written.size()));
  EXPECT_TRUE(Logged(" [10] block updating ( 0x00 )\r\n"));
  EXPECT_EQ(BlocksDifferingFrom(OldWithPfatBlocks(written)), std::vector<UINT32>{});
}

TEST_F(PfatFlash, AFailedBlockStopsTheUpdateAndTheAfterHookGetsFailure) {
  StartPfat(FailThirdBlock);
  EXPECT_FALSE(Flash(BiosData()));
  // Blocks 0 and 1 are written, then block 2 fails and nothing after it is sent.
  EXPECT_EQ(BlockNumbers(), (std::vector<UINT8>{0, 1, 2}));
  EXPECT_EQ(BlocksDifferingFrom(OldWithPfatBlocks({0, 1})), std::vector<UINT32>{});
  EXPECT_NE(Raw().find("\r\nError: PFAT update failed.\r\nError code: 0x8000000000ABCDEF\r\n"), std::string::npos);
  EXPECT_TRUE(Logged(" BIOS return code = 0x8000000000abcdef\r\n"));
  EXPECT_TRUE(Logged("<=== WritePfatBlock (Write PFAT result not success)\r\n"));
  EXPECT_TRUE(Logged("<=== RunPfatFlash (Write PFAT block failed)\r\n"));
  // The after-hook now reports status 2.
  EXPECT_EQ(Hooks(), (std::vector<std::pair<UINT8, UINT8>>{{1, 0}, {2, 2}}));
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_TERMINATED);
}

TEST_F(PfatFlash, ABlockWhoseCertificateDoesNotMatchIsRefusedByTheBios) {
  StartPfat();
  fixture::Bytes data = BiosData();
  fixture::PfatSections sections = fixture::PfatSectionsFor(data, Layout());
  // The certificates were built before the bit flip, so block 0 is written, block 1 is refused
  // with code 0x8000000000000002, and no later block is sent.
  data[kPfatBlock + 7] ^= 0x01;  // block 1 no longer matches its certificate
  EXPECT_FALSE(RunPfatFlash(data.data(), UINT32(data.size()), sections.Header.data(), UINT32(sections.Header.size()),
                            sections.Certificate.data(), UINT32(sections.Certificate.size())));
  EXPECT_EQ(BlockNumbers(), (std::vector<UINT8>{0, 1}));
  EXPECT_NE(Raw().find("Error code: 0x8000000000000002\r\n"), std::string::npos);
  EXPECT_EQ(BlocksDifferingFrom(OldWithPfatBlocks({0})), std::vector<UINT32>{});
}

// Without a copy of the maps no block would be known to be protected.
TEST_F(PfatFlash, MapsThatCannotBeCopiedStopBeforeAnyWrite) {
  StartPfat(ProtectLastBlock);
  fixture::Bytes data = BiosData();
  fixture::PfatSections sections = fixture::PfatSectionsFor(data, Layout());
  // The private map's copy is the first allocation of the protection policy.
  Env.Memory().FailNthAllocation(1);
  EXPECT_FALSE(RunPfatFlash(data.data(), UINT32(data.size()), sections.Header.data(), UINT32(sections.Header.size()),
                            sections.Certificate.data(), UINT32(sections.Certificate.size())));
  Env.Memory().ClearAllocationFailures();
  EXPECT_EQ(Calls(0x42), 0u);
  EXPECT_EQ(BlocksDifferingFrom(OldWithPfatBlocks({})), std::vector<UINT32>{});
  EXPECT_NE(Raw().find("Error: Allocate memory for protected regions failed.\r\n"), std::string::npos);
  EXPECT_TRUE(Logged("<=== RunPfatFlash (Set reserved blocks failed)\r\n"));
}

TEST_F(PfatFlash, ABiosThatTakesLessThanABlockStopsBeforeAnyWrite) {
  StartPfat([](SIM_BIOS_PROFILE* Profile) { Profile->Companions.Pfat.PhysicalSize = kPfatBlock; });
  EXPECT_FALSE(Flash(BiosData()));
  EXPECT_EQ(Calls(0x42), 0u);
  EXPECT_NE(Raw().find("\r\nError: PFAT interface error.\r\n"), std::string::npos);
  EXPECT_TRUE(Logged("<=== WritePfatBlock (PFAT communication failed)\r\n"));
}

TEST_F(PfatFlash, AFailing42hCallIsAWriteError) {
  StartPfat();
  // Every 42h call fails, so the ROM stays as it was.
  Fail(0x42, 0x30);
  EXPECT_FALSE(Flash(BiosData()));
  EXPECT_NE(Raw().find("\r\nError: PFAT write error.\r\n"), std::string::npos);
  EXPECT_TRUE(Logged("<=== WritePfatBlock (PFAT data write failed)\r\n"));
  EXPECT_EQ(BlocksDifferingFrom(OldRom), std::vector<UINT32>{});
}

struct LengthCase {
  const char* Name;
  INT32 DataDelta;
  INT32 HeaderDelta;
  INT32 CertificateDelta;
  const char* Line;
  const char* Reason;
};

class PfatLengths : public PfatFlash, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(PfatLengths, AreCheckedBeforeAnythingReachesTheBios) {
  const LengthCase& c = GetParam();
  StartPfat();
  fixture::Bytes data = BiosData();
  fixture::PfatSections sections = fixture::PfatSectionsFor(data, Layout());
  // Each case shifts one of the three lengths; the mismatch must be logged and neither 41h nor 42h
  // called.
  EXPECT_FALSE(RunPfatFlash(data.data(), UINT32(data.size() + c.DataDelta), sections.Header.data(),
                            UINT32(sections.Header.size() + c.HeaderDelta), sections.Certificate.data(),
                            UINT32(sections.Certificate.size() + c.CertificateDelta)));
  EXPECT_TRUE(Logged(c.Line)) << EngineLog();
  EXPECT_TRUE(Logged(std::string("<=== RunPfatFlash (") + c.Reason + ")\r\n"));
  EXPECT_EQ(Calls(0x41) + Calls(0x42), 0u);
}

// Worked sizes: 0x18000 - 0x400 = 0x17c00 against 0x2000*0xc = 0x18000; the header is 32 + 12*0x20
// = 0x1a0 bytes, so -1 gives 0x19f; the certificate +32 gives 0x1c0; the short header keeps 0x10
// bytes, so its size and count read as 0.
INSTANTIATE_TEST_SUITE_P(
    Mismatch, PfatLengths,
    ::testing::Values(
        LengthCase{"Data", -0x400, 0, 0, " Image Size (0x17c00) != ROM Block Size (0x2000) * Block Count (0xc)\r\n",
                   "Input image buffer size incorrect"},
        LengthCase{"Header", 0, -1, 0, " HDR Size (0x19f) != HDR Block Size (0x20) * Block Count (0xc)\r\n",
                   "Input PFAT header buffer size incorrect"},
        LengthCase{"Certificate", 0, 0, 32, " CER Size (0x1c0) != CER Block Size (0x20) * Block Count (0xc)\r\n",
                   "Input PFAT cer buffer size incorrect"},
        // A header section cut inside its 32-byte header has no sizes.
        LengthCase{"ShortHeader", 0, -0x190, 0, " Image Size (0x18000) != ROM Block Size (0x0) * Block Count (0x0)\r\n",
                   "Input image buffer size incorrect"}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.Name; });

// 0x10000 blocks of 0x10000 bytes are 4 GiB: in 32 bits that is 0, which
// an empty image and empty sections would match.
TEST_F(PfatFlash, SizesThatWrapIn32BitsDoNotMatch) {
  StartPfat();
  // Headers of only 32 bytes: 0x10000 at offsets 12 and 20 give a product of 0x100000000, which
  // wraps to 0 in 32 bits and would match the empty image.
  fixture::Bytes header(32, 0);
  fixture::Bytes certificate(32, 0);
  fixture::Put32(header, 12, 0x10000);
  fixture::Put32(header, 20, 0x10000);
  fixture::Put32(certificate, 12, 0x10000);
  UINT8 data = 0;
  EXPECT_FALSE(RunPfatFlash(&data, 0, header.data(), 32, certificate.data(), 32));
  EXPECT_TRUE(Logged("<=== RunPfatFlash (Input image buffer size incorrect)\r\n"));
  EXPECT_EQ(Calls(0x41) + Calls(0x42), 0u);
}

TEST_F(PfatFlash, BlocksOfSizeZeroAreRefused) {
  StartPfat();
  fixture::Bytes header(32, 0);
  fixture::Bytes certificate(32, 0);
  // A header whose only nonzero field is at offset 12, so the block table is refused before any
  // 42h call.
  fixture::Put32(header, 12, 0x1000000);
  UINT8 data = 0;
  EXPECT_FALSE(RunPfatFlash(&data, 0, header.data(), 32, certificate.data(), 32));
  EXPECT_TRUE(Logged("<=== RunPfatFlash (PFAT block table incorrect)\r\n"));
  EXPECT_EQ(Calls(0x42), 0u);
}

TEST_F(PfatFlash, MissingBuffersAreRefusedBeforeTheHooks) {
  StartPfat();
  UINT8 byte = 0;
  // A null header pointer is caught before the before-hook, so no 1Ah call is made.
  EXPECT_FALSE(FlashPfatImage(&byte, 1, nullptr, 0, &byte, 1));
  EXPECT_TRUE(Logged("<=== FlashPfatImage (Input buffer is NULL)\r\n"));
  EXPECT_EQ(Calls(0x1A), 0u);
}

}  // namespace
}  // namespace pfattest
