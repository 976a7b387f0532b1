// The shell flow's PFAT path: the file's size against the ROM or the BIOS
// region, then the PFAT blocks, or the legacy update without PFAT.
#include <gtest/gtest.h>

#include "driver/engine/Plan.h"
#include "driver/flows/Completion.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/secure/Pfat.h"
#include "driver/secure/PfatCalls.h"
#include "tests/driver/secure/PfatFixture.h"

namespace pfattest {
namespace {

class PfatShell : public PfatTest {
 protected:
  // The PFAT sections of the BIOS data behind FdSize bytes of file.
  fixture::Bytes File(size_t FdSize) {
    fixture::Bytes data = BiosData();
    fixture::PfatSections sections = fixture::PfatSectionsFor(data, Layout());
    fixture::Bytes file = data;
    file.resize(FdSize, 0xA5);
    file.insert(file.end(), sections.Header.begin(), sections.Header.end());
    file.insert(file.end(), sections.Certificate.begin(), sections.Certificate.end());
    return file;
  }
  // Processes the image first, as the shell flow does, then runs the 42h update on the same
  // buffer. A failed processing step shows up as a test failure but does not stop the update call.
  BOOLEAN Update(const fixture::Bytes& File) {
    EXPECT_TRUE(ProcessPfatImage(File.data(), UINT32(File.size())));
    return FuncUpdate_via42h(File.data(), UINT32(File.size()));
  }
  // The expected ROM is the old one with every PFAT block rewritten except kProtectedPfatBlock.
  // The result is therefore compared against this list.
  std::vector<UINT32> AllButProtected() const {
    std::vector<UINT32> blocks;
    for (UINT32 i = 0; i < kPfatBlocks; i++) {
      if (i != kProtectedPfatBlock) {
        blocks.push_back(i);
      }
    }
    return blocks;
  }
};

TEST_F(PfatShell, ABiosRegionImageIsWrittenAsPfatBlocks) {
  StartPfat();
  SetRegionSelection(REGION_SELECT_BIOS);
  ASSERT_TRUE(Update(File(kBiosSize)));
  // An empty list means no ROM block differs from that expectation.
  EXPECT_EQ(BlocksDifferingFrom(OldWithPfatBlocks(AllButProtected())), std::vector<UINT32>{});
  EXPECT_TRUE(Logged(" region PFAT\r\n-----+------\r\n  17h  0x18000\r\n   FD  0x18000\r\n   EC  0K"));
  // Exactly one before/after hook pair is expected, recorded as {2, 1} on success. The completion
  // is the entire update, and no legacy 15h write takes place.
  EXPECT_EQ(Hooks(), (std::vector<std::pair<UINT8, UINT8>>{{2, 1}}));
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_ENTIRE);
  EXPECT_EQ(Calls(0x15), 0u);
}

TEST_F(PfatShell, AWholeRomImageTakesItsBlocksFromTheFileStart) {
  StartPfat();
  // No region selection is made, so the whole-ROM file of kRomSize is taken from its start. The
  // log shows 0x20000 both for the call and for the FD.
  ASSERT_TRUE(Update(File(kRomSize)));
  EXPECT_TRUE(Logged(" entire PFAT\r\n-----+------\r\n  13h  0x20000\r\n   FD  0x20000\r\n   EC  0K"));
  EXPECT_EQ(BlocksDifferingFrom(OldWithPfatBlocks(AllButProtected())), std::vector<UINT32>{});
}

TEST_F(PfatShell, WithoutRegionMapsAnImageSmallerThanTheRomIsRefused) {
  StartPfat();
  // Without a region selection the file has to match the ROM size. 0x18000 against 0x20000 is
  // refused before any 42h call.
  EXPECT_FALSE(Update(File(kBiosSize)));
  EXPECT_NE(Raw().find("Error: Size not match!\r\n ROM Size = 0x20000\r\n File Size = 0x18000\r\n"),
            std::string::npos);
  EXPECT_EQ(Calls(0x42), 0u);
}

TEST_F(PfatShell, AFailedBlockTellsTheAfterHook) {
  StartPfat([](SIM_BIOS_PROFILE* p) {
    p->Companions.Pfat.FailBlockSet = 1;
    p->Companions.Pfat.FailReturnCodeLow = 5;
  });
  SetRegionSelection(REGION_SELECT_BIOS);
  EXPECT_FALSE(Update(File(kBiosSize)));
  // The failing block changes the hook record to {2, 2} and leaves the completion terminated.
  EXPECT_EQ(Hooks(), (std::vector<std::pair<UINT8, UINT8>>{{2, 2}}));
  EXPECT_EQ(gCompletion.PendingStatus, COMPLETION_STATUS_TERMINATED);
}

TEST_F(PfatShell, WithoutPfatTheLegacyUpdateWritesTheImage) {
  // With PFAT support off, the same file goes through the legacy path. It uses 15h calls and no
  // 42h, and the BIOS region of the ROM ends up matching the new image.
  StartPfat([](SIM_BIOS_PROFILE* p) { p->Companions.Pfat.Supported = 0; });
  SetRegionSelection(REGION_SELECT_BIOS);
  ASSERT_TRUE(Update(File(kBiosSize)));
  EXPECT_EQ(Calls(0x42), 0u);
  EXPECT_GT(Calls(0x15), 0u);
  EXPECT_TRUE(Logged(" PFAT [NOT Support]\r\n"));
  EXPECT_EQ(RomBlock(kBiosOffset / plantest::kBlock), ImageBlock(NewImage, kBiosOffset / plantest::kBlock));
}

TEST_F(PfatShell, SectionsThatClaimMoreThanTheFileHoldsAreNotRead) {
  StartPfat();
  fixture::Bytes file = File(kRomSize);
  // The header section claims 0x100000 entries.
  fixture::Put32(file, kRomSize + 12, 0x100000);
  // Processing still accepts the file. The refusal comes only from FuncUpdate_PFAT, before any 41h
  // or 42h call.
  ASSERT_TRUE(ProcessPfatImage(file.data(), UINT32(file.size())));
  EXPECT_FALSE(FuncUpdate_PFAT(file.data(), UINT32(file.size())));
  EXPECT_TRUE(Logged("<=== FuncUpdate_PFAT (PFAT sections exceed the file)\r\n"));
  EXPECT_EQ(Calls(0x41) + Calls(0x42), 0u);
}

TEST_F(PfatShell, AFileWithoutPfatSectionsIsNotAPfatImage) {
  StartPfat();
  fixture::Bytes file = BiosData();
  EXPECT_FALSE(ProcessPfatImage(file.data(), UINT32(file.size())));
  // A plain file is refused with the screen message that only signed PFAT images can be flashed.
  EXPECT_FALSE(FuncUpdate_PFAT(file.data(), UINT32(file.size())));
  EXPECT_NE(Raw().find("Error:\r\nIt only supports to flash signed PFAT image on current platform.\r\nThe image to be "
                          "updated is not a PFAT image.\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace pfattest
