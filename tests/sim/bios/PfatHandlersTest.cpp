// 41h, 42h and 49h of the simulated BIOS: the extra-data query, PFAT blocks
// verified and written into the BIOS region, and the factory-copy restore.
#include <cstring>
#include <vector>

#include "HandlersFixture.h"
#include "sim/bios/handlers/PfatFormat.h"
#include "tools/fixture/Pfat.h"

namespace simbios_test {
namespace {

// The data size of one PFAT block, 4 KiB, from which Combined builds its images.
constexpr UINT32 kPfatBlock = 0x1000;

class SimBiosPfatTest : public SimBiosHandlersTest {
 protected:
  // PFAT supported, Edit applied.
  void Begin(void (*Edit)(SIM_BIOS_PROFILE*) = nullptr) {
    SIM_BIOS_PROFILE profile = SmallProfile();
    // Supported is set before Edit runs, so an edit can turn it off again.
    profile.Companions.Pfat.Supported = 1;
    if (Edit != nullptr) {
      Edit(&profile);
    }
    Restart(profile);
  }
  // A 41h request of Type at S1; the registers the BIOS answered.
  HW_SMI_REGISTERS Query(UINT8 Type, const char* Signature = "$EDI") {
    std::memset(Arena(kS1), 0, 52);
    std::memcpy(Arena(kS1), Signature, 4);
    // Byte 4 holds the request's size, 14, and bytes 8 and 9 are read back after the call as the
    // block size byte and the size index.
    Arena(kS1)[4] = 14;
    Arena(kS1)[8] = Type;
    Arena(kS1)[9] = 0xFF;
    return Smi(Call(0x41, kS1));
  }
  UINT16 Status() { return Le16(Arena(kS1) + 14); }
  // The 64-bit return code sits at bytes 16 to 23, low half first.
  UINT64 ReturnCode() { return UINT64(Le32(Arena(kS1) + 16)) | (UINT64(Le32(Arena(kS1) + 20)) << 32); }
  // The result 5Ah reports: its status bits and return code.
  UINT64 Result() {
    EXPECT_EQ(Al(Query(0x5A)), 0);
    // Status bit 0x2000 marks a return code as present, and without it the result counts as 0.
    return (Status() & 0x2000) != 0 ? ReturnCode() : 0;
  }
  // Block Index of a PFAT image, destined for Address: header entry,
  // data (its bytes in Data), certificate entry.
  std::vector<UINT8> Combined(UINT32 Address, UINT32 Index, std::vector<UINT8>* Data = nullptr) {
    // Builds an image of Index+1 blocks whose bytes follow i*13+1, with its base set so that block
    // Index lands at Address.
    fixture::Bytes data(kPfatBlock * (Index + 1));
    for (size_t i = 0; i < data.size(); i++) {
      data[i] = UINT8(i * 13 + 1);
    }
    fixture::PfatSections sections = fixture::PfatSectionsFor(data, {kPfatBlock, Address - Index * kPfatBlock});
    // Header and certificate entries are 32 bytes each after a 32-byte start, so block Index takes
    // bytes 32+32*Index to 63+32*Index of each; for Index 1 at kRomBase+0x2000 the image base is
    // kRomBase+0x1000 and the block is 32+4096+32 = 4160 bytes.
    std::vector<UINT8> block(sections.Header.begin() + 32 + Index * 32, sections.Header.begin() + 64 + Index * 32);
    block.insert(block.end(), data.begin() + Index * kPfatBlock, data.begin() + (Index + 1) * kPfatBlock);
    block.insert(block.end(), sections.Certificate.begin() + 32 + Index * 32,
                 sections.Certificate.begin() + 64 + Index * 32);
    if (Data != nullptr) {
      // Data receives the bytes from block Index to the image's end, which for the last block are
      // that block's 4096 bytes.
      Data->assign(data.begin() + Index * kPfatBlock, data.end());
    }
    return block;
  }
  HW_SMI_REGISTERS Write(const std::vector<UINT8>& Block, UINT32 Length) {
    std::memcpy(Arena(kS2), Block.data(), Block.size());
    // Calls 42h with the block at S2 in ESI and its length in EDI.
    return Smi(Call(0x42, 0, kS2, Length));
  }
  std::vector<UINT8> RomBytes(UINT32 Address, UINT32 Length) { return {Rom(Address), Rom(Address) + Length}; }
};

struct QueryCase {
  const char* what;
  void (*edit)(SIM_BIOS_PROFILE*);
  UINT8 type;
  UINT8 al;
  UINT8 blockSizeByte;
  UINT8 sizeIndex;
  UINT32 physicalSize;
  UINT16 status;
};

TEST_F(SimBiosPfatTest, TheQueryAnswersWhatTheProfileSays) {
  // Types 0x04 to 0x0C are accepted with zero status and no size; 0x03, 0x0D and 0x58 without PFAT
  // set status bit 0x8000; 0x58 with PFAT reports a physical size of 0x100000.
  const QueryCase cases[] = {
      {"support", nullptr, 0x58, 0, 0xFF, 0xFF, 0x100000, 0},
      {"no PFAT", [](SIM_BIOS_PROFILE* p) { p->Companions.Pfat.Supported = 0; }, 0x58, 0, 0xFF, 0xFF, 0x100000,
       0x8000},
      {"knobs",
       [](SIM_BIOS_PROFILE* p) {
         p->Companions.Pfat.BlockSizeByte = 0x12;
         p->Companions.Pfat.SizeIndex = 3;
       },
       0x58, 0, 0x12, 3, 0x100000, 0},
      {"no result yet", nullptr, 0x5A, 0, 0xFF, 0xFF, 0, 0},
      {"first item type", nullptr, 0x04, 0, 0xFF, 0xFF, 0, 0},
      {"last item type", nullptr, 0x0C, 0, 0xFF, 0xFF, 0, 0},
      {"unknown type", nullptr, 0x0D, 0, 0xFF, 0xFF, 0, 0x8000},
      {"below the item types", nullptr, 0x03, 0, 0xFF, 0xFF, 0, 0x8000},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(c.edit);
    ASSERT_EQ(Al(Query(c.type)), c.al);
    // The answer rewrites the size field at byte 4 from 14 to 24.
    EXPECT_EQ(Le32(Arena(kS1) + 4), 24u);
    EXPECT_EQ(Arena(kS1)[8], c.blockSizeByte);
    EXPECT_EQ(Arena(kS1)[9], c.sizeIndex);
    EXPECT_EQ(Le32(Arena(kS1) + 10), c.physicalSize);
    EXPECT_EQ(Status(), c.status);
  }
}

TEST_F(SimBiosPfatTest, ARequestItDoesNotTakeIsAnsweredEFh) {
  Begin();
  // A wrong signature is refused outright, and marking extra data as lacking refuses both 41h and
  // 42h.
  EXPECT_EQ(Al(Query(0x58, "$EDX")), SIM_BIOS_STATUS_NOT_SUPPORTED);
  Begin([](SIM_BIOS_PROFILE* p) { p->Companions.Lacks |= SIM_BIOS_LACKS_EXTRA_DATA; });
  EXPECT_EQ(Al(Query(0x58)), SIM_BIOS_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(Al(Write(std::vector<UINT8>(16, 1), 16)), SIM_BIOS_STATUS_NOT_SUPPORTED);
}

TEST_F(SimBiosPfatTest, AVerifiedBlockIsWrittenAndReportedAsSuccess) {
  Begin();
  std::vector<UINT8> data;
  // Block 1 of a two-block image, bound for offset 0x2000 in the ROM.
  std::vector<UINT8> block = Combined(kRomBase + 0x2000, 1, &data);
  ASSERT_EQ(Al(Write(block, UINT32(block.size()))), 0);
  EXPECT_EQ(RomBytes(kRomBase + 0x2000, kPfatBlock), data);
  EXPECT_EQ(bios_->Companions.Pfat.BlocksWritten, 1u);
  // The verdict stays pending until a 5Ah query reads it, and that query clears the pending flag.
  EXPECT_EQ(bios_->Companions.Pfat.ResultPending, 1);
  EXPECT_EQ(Result(), PFAT_RESULT_SUCCESS);
  EXPECT_EQ(bios_->Companions.Pfat.ResultPending, 0);
}

struct BlockCase {
  const char* what;
  void (*edit)(SIM_BIOS_PROFILE*);
  void (*spoil)(std::vector<UINT8>* block, UINT32* length);
  UINT64 result;
};

TEST_F(SimBiosPfatTest, ABlockThatFailsItsChecksIsNotWritten) {
  // Byte 40 is data byte 8, just past the 32-byte header entry; the appended byte raises the
  // length to match; size-24 lands inside the trailing 32-byte certificate entry; the locked
  // 4-byte range at 0x2800 lies inside the block's 0x2000 to 0x2FFF.
  const BlockCase cases[] = {
      {"data changed", nullptr, [](std::vector<UINT8>* b, UINT32*) { (*b)[40] ^= 1; }, PFAT_RESULT_BAD_CERTIFICATE},
      {"length not the entries'", nullptr, [](std::vector<UINT8>* b, UINT32* n) { b->push_back(0), (*n)++; },
       PFAT_RESULT_BAD_BLOCK},
      {"certificate of another block", nullptr, [](std::vector<UINT8>* b, UINT32*) { (*b)[b->size() - 24] ^= 1; },
       PFAT_RESULT_BAD_BLOCK},
      {"outside the BIOS region",
       [](SIM_BIOS_PROFILE* p) {
         p->CurrentRegions.Entries[p->CurrentRegions.Count++] = SIM_BIOS_MAP_ENTRY{0x01, {}, 0x8000, 0x8000, 0};
       },
       nullptr, PFAT_RESULT_OUT_OF_RANGE},
      {"locked", [](SIM_BIOS_PROFILE* p) { p->LockedRanges[p->LockedRangeCount++] = {kRomBase + 0x2800, 4}; }, nullptr,
       PFAT_RESULT_WRITE_FAILED},
      {"the profile's failing block",
       [](SIM_BIOS_PROFILE* p) {
         p->Companions.Pfat.FailBlockSet = 1;
         p->Companions.Pfat.FailBlock = 1;
         p->Companions.Pfat.FailReturnCodeHigh = 0x12345678;
       },
       nullptr, 0x1234567800000000ull},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(c.edit);
    std::vector<UINT8> before = RomBytes(kRomBase, kRomSize);
    std::vector<UINT8> block = Combined(kRomBase + 0x2000, 1);
    UINT32 length = UINT32(block.size());
    if (c.spoil != nullptr) {
      c.spoil(&block, &length);
    }
    // 42h itself answers success every time; each failure shows only in the 5Ah result, with the
    // ROM and the written count unchanged.
    ASSERT_EQ(Al(Write(block, length)), 0);
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(RomBytes(kRomBase, kRomSize), before);
    EXPECT_EQ(bios_->Companions.Pfat.BlocksWritten, 0u);
  }
}

TEST_F(SimBiosPfatTest, OtherDataIsTakenAsAnExtraDataItem) {
  Begin();
  std::vector<UINT8> before = RomBytes(kRomBase, kRomSize);
  // 64 bytes that do not form a PFAT block are accepted without touching the ROM or leaving a
  // result.
  ASSERT_EQ(Al(Write(std::vector<UINT8>(64, 0x33), 64)), 0);
  EXPECT_EQ(RomBytes(kRomBase, kRomSize), before);
  EXPECT_EQ(bios_->Companions.Pfat.ResultPending, 0);
  // Without PFAT, a PFAT block is extra data too.
  Begin([](SIM_BIOS_PROFILE* p) { p->Companions.Pfat.Supported = 0; });
  // Without PFAT, even a well-formed block leaves the ROM as it was.
  std::vector<UINT8> block = Combined(kRomBase, 0);
  ASSERT_EQ(Al(Write(block, UINT32(block.size()))), 0);
  EXPECT_EQ(RomBytes(kRomBase, kRomSize), before);
}

struct RestoreCase {
  const char* what;
  void (*edit)(SIM_BIOS_PROFILE*);
  const char* signature;
  UINT8 al;
  UINT16 status;
  UINT32 restores;
};

TEST_F(SimBiosPfatTest, TheFactoryCopyRestoreAnswers) {
  const RestoreCase cases[] = {
      {"restored", nullptr, "$RDI", 0, 0, 1},
      {"unknown type", [](SIM_BIOS_PROFILE* p) { p->Companions.FactoryCopyUnknown = 1; }, "$RDI", 0, 0x8000, 0},
      {"lacking", [](SIM_BIOS_PROFILE* p) { p->Companions.Lacks |= SIM_BIOS_LACKS_FACTORY_COPY; }, "$RDI",
       SIM_BIOS_STATUS_NOT_SUPPORTED, 0x5A5A, 0},
      {"another request", nullptr, "$EDI", SIM_BIOS_STATUS_NOT_SUPPORTED, 0x5A5A, 0},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(c.edit);
    // The 0x5A mark on the first 16 bytes makes the status read 0x5A5A when the handler writes
    // nothing back.
    std::memset(Arena(kS1), 0x5A, 16);
    std::memcpy(Arena(kS1), c.signature, 4);
    std::memcpy(Arena(kS1) + 4, "\x10\0\0\0\x04\xFE\0\0\0\0", 10);
    EXPECT_EQ(Al(Smi(Call(0x49, kS1))), c.al);
    EXPECT_EQ(Status(), c.status);
    // Only a successful restore counts.
    EXPECT_EQ(bios_->Companions.FactoryCopyRestores, c.restores);
  }
}

}  // namespace
}  // namespace simbios_test
