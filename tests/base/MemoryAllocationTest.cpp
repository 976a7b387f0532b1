// Pool and page wrappers: what they ask of the firmware and what they hand
// back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakeFirmware.h"
#include "base/MemoryAllocation.h"

namespace {

// Four pool requests reach the fake: the first AllocatePool plus one for each failed call, all of
// boot-services data. Only the explicitly freed buffer appears in PoolFreed, so the failed calls
// freed nothing.
TEST(AllocatePool, AsksForBootServicesDataAndGivesNullOnFailure) {
  FakeFirmware firmware;
  VOID* buffer = AllocatePool(24);
  ASSERT_NE(buffer, nullptr);
  FreePool(buffer);
  firmware.FailPool = true;
  EXPECT_EQ(AllocatePool(24), nullptr);
  EXPECT_EQ(AllocateZeroPool(24), nullptr);
  EXPECT_EQ(AllocateCopyPool(4, "abc"), nullptr);
  EXPECT_EQ(firmware.PoolTypes, std::vector<EFI_MEMORY_TYPE>(4, EfiBootServicesData));
  EXPECT_EQ(firmware.PoolFreed, std::vector<VOID*>{buffer});
}

TEST(AllocatePool, ZeroAndCopyVariantsFillTheBuffer) {
  FakeFirmware firmware;
  // The fake fills new pool with 0xCC, so all-zero bytes show that AllocateZeroPool cleared them.
  UINT8* zeroed = (UINT8*)AllocateZeroPool(16);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(std::string((char*)zeroed, 16), std::string(16, '\0'));
  // Six bytes: five characters plus the terminator.
  CHAR8* copy = (CHAR8*)AllocateCopyPool(6, "platf");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "platf");
  FreePool(zeroed);
  FreePool(copy);
}

TEST(FreePool, NullIsNotPassedOn) {
  FakeFirmware firmware;
  // The fake records every FreePool it receives, so an empty list shows the null pointer never
  // reached it.
  FreePool(nullptr);
  EXPECT_TRUE(firmware.PoolFreed.empty());
}

TEST(ReallocatePool, KeepsThePrefixZeroesTheRestAndFreesTheOld) {
  struct {
    UINTN OldSize, NewSize;
    std::string Expected;
  } const kCases[] = {
      {4, 8, std::string("abcd") + std::string(4, '\0')},
      {8, 3, "abc"},
  };
  for (const auto& c : kCases) {
    FakeFirmware firmware;
    VOID* old = AllocateCopyPool(c.OldSize, "abcdefgh");
    ASSERT_NE(old, nullptr);
    CHAR8* grown = (CHAR8*)ReallocatePool(c.OldSize, c.NewSize, old);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::string(grown, c.NewSize), c.Expected);
    // In both directions the old buffer is freed exactly once.
    EXPECT_EQ(firmware.PoolFreed, std::vector<VOID*>{old});
    FreePool(grown);
  }
}

TEST(ReallocatePool, FailureLeavesTheOldBufferAlone) {
  FakeFirmware firmware;
  VOID* old = AllocateCopyPool(4, "abc");
  firmware.FailPool = true;
  // On failure, the old buffer is neither freed nor changed and remains the caller's to free.
  EXPECT_EQ(ReallocatePool(4, 8, old), nullptr);
  EXPECT_TRUE(firmware.PoolFreed.empty());
  EXPECT_STREQ((CHAR8*)old, "abc");
  FreePool(old);
}

TEST(AllocatePagesBelow, AsksForPagesUnderTheLimit) {
  FakeFirmware firmware;
  EFI_PHYSICAL_ADDRESS limit = firmware.PageBlockLast();
  // With the block's last byte as the limit, the full block fits. One byte lower, the fake
  // refuses.
  EXPECT_EQ(AllocatePagesBelow(FakeFirmware::kPageBlockPages, limit), firmware.PageBlock());
  EXPECT_EQ(AllocatePagesBelow(FakeFirmware::kPageBlockPages, limit - 1), nullptr);
  EXPECT_EQ(AllocatePagesBelow(0, limit), nullptr);
  ASSERT_EQ(firmware.PageRequests.size(), 2u);  // zero pages never reach the firmware
  for (const auto& request : firmware.PageRequests) {
    EXPECT_EQ(request.Type, AllocateMaxAddress);
    EXPECT_EQ(request.MemoryType, EfiBootServicesData);
    EXPECT_EQ(request.Pages, FakeFirmware::kPageBlockPages);
  }
  EXPECT_EQ(firmware.PageRequests[0].Memory, limit);
  EXPECT_EQ(firmware.PageRequests[1].Memory, limit - 1);
}

TEST(FreePages, GivesBackAddressAndCount) {
  FakeFirmware firmware;
  FreePages(firmware.PageBlock(), 3);
  // The null call records nothing, so only the first call appears in PagesFreed.
  FreePages(nullptr, 3);
  ASSERT_EQ(firmware.PagesFreed.size(), 1u);
  EXPECT_EQ(firmware.PagesFreed[0].first, (EFI_PHYSICAL_ADDRESS)(UINTN)firmware.PageBlock());
  EXPECT_EQ(firmware.PagesFreed[0].second, 3u);
}

TEST(EfiSizeToPages, RoundsUpToWholePages) {
  EXPECT_EQ(EFI_SIZE_TO_PAGES((UINTN)0), 0u);
  EXPECT_EQ(EFI_SIZE_TO_PAGES((UINTN)1), 1u);
  EXPECT_EQ(EFI_SIZE_TO_PAGES((UINTN)4096), 1u);
  // Sizes round up to 4096-byte pages: 4097 bytes need 2 pages.
  EXPECT_EQ(EFI_SIZE_TO_PAGES((UINTN)4097), 2u);
}

}  // namespace
