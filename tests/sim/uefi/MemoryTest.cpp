// Pool and page allocation as the boot services hand them out.
#include <gtest/gtest.h>

#include <vector>

#include "sim/uefi/Arena.h"
#include "tests/sim/uefi/support/EnvFixture.h"

namespace {

using hostenv::kArenaBase;
using hostenv::kArenaEnd;

class PoolTest : public EnvTest {};

// The sizes run from 1 byte to past a page; each block must be 8-byte aligned, lie wholly inside
// the arena and carry the fresh pattern up to its last requested byte.
TEST_F(PoolTest, BlocksAreAlignedDistinctAndFilledWithTheFreshPattern) {
  std::vector<UINT8*> Blocks;
  for (UINTN Size : {1u, 7u, 8u, 13u, 4096u, 100000u}) {
    VOID* Buffer = nullptr;
    ASSERT_EQ(BS->AllocatePool(EfiBootServicesData, Size, &Buffer), EFI_SUCCESS);
    const UINTN Address = reinterpret_cast<UINTN>(Buffer);
    EXPECT_EQ(Address % 8, 0u) << Size;
    EXPECT_TRUE(hostenv::ArenaContains(Address, Size)) << Size;
    EXPECT_EQ(static_cast<UINT8*>(Buffer)[Size - 1], hostenv::kFreshByte) << Size;
    Blocks.push_back(static_cast<UINT8*>(Buffer));
  }
  for (size_t I = 1; I < Blocks.size(); ++I) {
    EXPECT_NE(Blocks[I], Blocks[I - 1]);
  }
  // Every block is outstanding until freed, and freeing them all empties the list.
  EXPECT_EQ(Env.Memory().OutstandingPool().size(), Blocks.size());
  for (UINT8* Block : Blocks) {
    EXPECT_EQ(BS->FreePool(Block), EFI_SUCCESS);
  }
  EXPECT_TRUE(Env.Memory().OutstandingPool().empty());
}

TEST_F(PoolTest, OutstandingBlocksReportSizeAndType) {
  VOID* Kept = nullptr;
  VOID* Freed = nullptr;
  ASSERT_EQ(BS->AllocatePool(EfiRuntimeServicesData, 40, &Kept), EFI_SUCCESS);
  ASSERT_EQ(BS->AllocatePool(EfiBootServicesData, 24, &Freed), EFI_SUCCESS);
  ASSERT_EQ(BS->FreePool(Freed), EFI_SUCCESS);
  // Only the kept block remains, reported with its requested size of 40 and its memory type.
  const auto Outstanding = Env.Memory().OutstandingPool();
  ASSERT_EQ(Outstanding.size(), 1u);
  EXPECT_EQ(Outstanding[0].Address, reinterpret_cast<UINTN>(Kept));
  EXPECT_EQ(Outstanding[0].Size, 40u);
  EXPECT_EQ(Outstanding[0].Type, EfiRuntimeServicesData);
}

TEST_F(PoolTest, BadParametersAreRefused) {
  VOID* Buffer = nullptr;
  // A null result pointer and the two non-allocatable types EfiConventionalMemory and
  // EfiMaxMemoryType return EFI_INVALID_PARAMETER, and so does FreePool(nullptr).
  EXPECT_EQ(BS->AllocatePool(EfiBootServicesData, 8, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BS->AllocatePool(EfiConventionalMemory, 8, &Buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BS->AllocatePool(EfiMaxMemoryType, 8, &Buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BS->FreePool(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(PoolTest, FreeingAnUnknownPointerAborts) {
  VOID* Buffer = nullptr;
  ASSERT_EQ(BS->AllocatePool(EfiBootServicesData, 64, &Buffer), EFI_SUCCESS);
  // A pointer 8 bytes into a block is not the block's start and aborts; the death test runs in a
  // child process, so the block is still allocated here and the free on the next line succeeds.
  EXPECT_DEATH(BS->FreePool(static_cast<UINT8*>(Buffer) + 8), "FreePool.*not a pool block");
  ASSERT_EQ(BS->FreePool(Buffer), EFI_SUCCESS);
  // The environment remembers freed blocks, so a second free of the same pointer aborts as a
  // double free rather than as an unknown pointer.
  EXPECT_DEATH(BS->FreePool(Buffer), "FreePool.*double free");
}

TEST_F(PoolTest, ReadingPastABlockIsCaughtBySanitizer) {
#if defined(__SANITIZE_ADDRESS__)
  // Writing one byte past a 10-byte block must trip AddressSanitizer, so the bytes past the
  // requested size are poisoned; without the sanitizer the write would pass unnoticed, so the test
  // is skipped.
  VOID* Buffer = nullptr;
  ASSERT_EQ(BS->AllocatePool(EfiBootServicesData, 10, &Buffer), EFI_SUCCESS);
  volatile UINT8* Bytes = static_cast<UINT8*>(Buffer);
  EXPECT_DEATH(Bytes[10] = 1, "AddressSanitizer");
#else
  GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

class PagesTest : public EnvTest {};

TEST_F(PagesTest, AnyPagesLieInTheArenaBelow256MiB) {
  EFI_PHYSICAL_ADDRESS Address = 0;
  // Any-pages memory is page-aligned, lies between kArenaBase and 256 MiB, is filled with the
  // fresh pattern and can be used directly as a host pointer.
  ASSERT_EQ(BS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 3, &Address), EFI_SUCCESS);
  EXPECT_EQ(Address % EFI_PAGE_SIZE, 0u);
  EXPECT_GE(Address, kArenaBase);
  EXPECT_LE(Address + 3 * EFI_PAGE_SIZE, 0x10000000u);
  EXPECT_EQ(*reinterpret_cast<UINT8*>(Address), hostenv::kFreshByte);
}

// A limit passed in through the address argument, a page count, and the status the allocation
// should return.
struct MaxAddressCase {
  UINT64 Limit;
  UINTN Pages;
  EFI_STATUS Status;
};

class MaxAddressTest : public EnvTest, public testing::WithParamInterface<MaxAddressCase> {};

TEST_P(MaxAddressTest, LastByteStaysAtOrBelowTheLimit) {
  const MaxAddressCase& Case = GetParam();
  EFI_PHYSICAL_ADDRESS Address = Case.Limit;
  ASSERT_EQ(BS->AllocatePages(AllocateMaxAddress, EfiBootServicesData, Case.Pages, &Address), Case.Status);
  if (Case.Status == EFI_SUCCESS) {
    // The last allocated byte, Address + Pages × 4096 − 1, must not exceed the limit.
    EXPECT_LE(Address + Case.Pages * EFI_PAGE_SIZE - 1, Case.Limit);
    EXPECT_GE(Address, kArenaBase);
  }
}

// For 0x05000FFE and 2 pages, the highest pages ending at or below the limit are 0x04FFE000 to
// 0x04FFFFFF; kArenaBase + 0xFFF leaves room for exactly the first arena page, while + 0xFFE is
// one byte short, and 0x00100000 lies below the arena, so both of those fail.
INSTANTIATE_TEST_SUITE_P(Limits, MaxAddressTest,
                         testing::Values(MaxAddressCase{0x0FFFFFFF, 32, EFI_SUCCESS},
                                         MaxAddressCase{0x05000000, 1, EFI_SUCCESS},
                                         MaxAddressCase{0x05000FFE, 2, EFI_SUCCESS},
                                         MaxAddressCase{0xFFFFFFFFFFFFFFFFull, 1, EFI_SUCCESS},
                                         MaxAddressCase{kArenaBase + 0xFFF, 1, EFI_SUCCESS},
                                         MaxAddressCase{kArenaBase + 0xFFE, 1, EFI_OUT_OF_RESOURCES},
                                         MaxAddressCase{0x00100000, 1, EFI_OUT_OF_RESOURCES}));

TEST_F(PagesTest, MaxAddressTakesTheHighestPagesTheLimitAllows) {
  // The page at 0x05000000 would end at 0x05000FFF, one byte past the limit, so the first call
  // gets 0x04FFF000 and the second the next page down, 0x04FFE000.
  EFI_PHYSICAL_ADDRESS Address = 0x05000FFE;
  ASSERT_EQ(BS->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &Address), EFI_SUCCESS);
  EXPECT_EQ(Address, 0x04FFF000u);
  Address = 0x05000FFE;
  ASSERT_EQ(BS->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &Address), EFI_SUCCESS);
  EXPECT_EQ(Address, 0x04FFE000u);
}

TEST_F(PagesTest, AllocateAddressTakesExactlyThatRangeOnce) {
  EFI_PHYSICAL_ADDRESS Address = 0x08000000;
  // AllocateAddress returns exactly the range asked for.
  ASSERT_EQ(BS->AllocatePages(AllocateAddress, EfiBootServicesData, 2, &Address), EFI_SUCCESS);
  EXPECT_EQ(Address, 0x08000000u);
  EFI_PHYSICAL_ADDRESS Overlap = 0x08001000;
  // The range touches the page already taken and is refused with EFI_NOT_FOUND; 0x20000000 lies
  // outside the arena and gets the same status, while an address that is not page-aligned gets
  // EFI_INVALID_PARAMETER.
  EXPECT_EQ(BS->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &Overlap), EFI_NOT_FOUND);
  EFI_PHYSICAL_ADDRESS Outside = 0x20000000;
  EXPECT_EQ(BS->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &Outside), EFI_NOT_FOUND);
  EFI_PHYSICAL_ADDRESS Unaligned = 0x09000010;
  EXPECT_EQ(BS->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &Unaligned), EFI_INVALID_PARAMETER);
}

// Frees part or all of a fresh 4-page allocation and expects the given status.
struct FreeCase {
  const char* Name;
  UINT64 Offset;  // from the start of a 4-page allocation
  UINTN Pages;
  EFI_STATUS Status;
};

class FreePagesTest : public EnvTest, public testing::WithParamInterface<FreeCase> {};

TEST_P(FreePagesTest, ChecksAddressAndCountAsFirmwareDoes) {
  EFI_PHYSICAL_ADDRESS Address = 0;
  ASSERT_EQ(BS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 4, &Address), EFI_SUCCESS);
  EXPECT_EQ(BS->FreePages(Address + GetParam().Offset, GetParam().Pages), GetParam().Status);
}

// TailPages frees pages 2 and 3 (offset 0x2000); ZeroPages and Unaligned are invalid parameters;
// PastTheEnd asks for 5 pages of a 4-page block; NeverAllocated points 4 GiB past the block; the
// last two return EFI_NOT_FOUND.
INSTANTIATE_TEST_SUITE_P(Cases, FreePagesTest,
                         testing::Values(FreeCase{"Whole", 0, 4, EFI_SUCCESS},
                                         FreeCase{"TailPages", 0x2000, 2, EFI_SUCCESS},
                                         FreeCase{"Unaligned", 0x10, 1, EFI_INVALID_PARAMETER},
                                         FreeCase{"ZeroPages", 0, 0, EFI_INVALID_PARAMETER},
                                         FreeCase{"PastTheEnd", 0, 5, EFI_NOT_FOUND},
                                         FreeCase{"NeverAllocated", 0x100000000ull, 1, EFI_NOT_FOUND}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PagesTest, PartlyFreedAllocationKeepsTheRest) {
  EFI_PHYSICAL_ADDRESS Address = 0;
  ASSERT_EQ(BS->AllocatePages(AllocateAnyPages, EfiLoaderData, 4, &Address), EFI_SUCCESS);
  // Freeing pages 1 and 2 of 4 splits the allocation into two records, page 0 and page 3, each
  // keeping EfiLoaderData.
  ASSERT_EQ(BS->FreePages(Address + EFI_PAGE_SIZE, 2), EFI_SUCCESS);
  const auto Outstanding = Env.Memory().OutstandingPages();
  ASSERT_EQ(Outstanding.size(), 2u);
  EXPECT_EQ(Outstanding[0].Address, Address);
  EXPECT_EQ(Outstanding[0].Pages, 1u);
  EXPECT_EQ(Outstanding[1].Address, Address + 3 * EFI_PAGE_SIZE);
  EXPECT_EQ(Outstanding[1].Type, EfiLoaderData);
  // Page 1 is already free, so freeing it again returns EFI_NOT_FOUND.
  EXPECT_EQ(BS->FreePages(Address + EFI_PAGE_SIZE, 1), EFI_NOT_FOUND);
}

class HeldMemoryTest : public EnvTest {};

TEST_F(HeldMemoryTest, HeldBytesFollowPoolAndPagesAndThePeakStaysUntilReset) {
  // Start captures whatever the environment already holds, and ResetPeak sets the peak to that
  // current amount.
  const UINT64 Start = Env.Memory().HeldBytes();
  Env.Memory().ResetPeak();
  VOID* Pool = nullptr;
  EFI_PHYSICAL_ADDRESS Pages = 0;
  ASSERT_EQ(BS->AllocatePool(EfiBootServicesData, 100, &Pool), EFI_SUCCESS);
  ASSERT_EQ(BS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 3, &Pages), EFI_SUCCESS);
  // Pool counts its requested size (100) and pages count 4096 bytes each, so held grows by 100 + 3
  // × 4096.
  EXPECT_EQ(Env.Memory().HeldBytes(), Start + 100 + 3 * EFI_PAGE_SIZE);
  ASSERT_EQ(BS->FreePages(Pages + EFI_PAGE_SIZE, 2), EFI_SUCCESS);
  // The refused free changes nothing, so afterwards only page 0, one page, is still held.
  ASSERT_EQ(BS->FreePages(Pages + EFI_PAGE_SIZE, 1), EFI_NOT_FOUND);
  ASSERT_EQ(BS->FreePool(Pool), EFI_SUCCESS);

  EXPECT_EQ(Env.Memory().HeldBytes(), Start + EFI_PAGE_SIZE);
  // The peak keeps the highest total until ResetPeak, which brings it down to what is held at that
  // moment.
  EXPECT_EQ(Env.Memory().PeakHeldBytes(), Start + 100 + 3 * EFI_PAGE_SIZE);
  Env.Memory().ResetPeak();
  EXPECT_EQ(Env.Memory().PeakHeldBytes(), Start + EFI_PAGE_SIZE);
}

class AllocationFailureTest : public EnvTest {};

TEST_F(AllocationFailureTest, NthAllocationFailsOnce) {
  // Allocations are counted from when this is set, pool and pages alike; only the second fails, so
  // the pages request that comes third succeeds and one pool block stays outstanding.
  Env.Memory().FailNthAllocation(2);
  VOID* First = nullptr;
  VOID* Second = nullptr;
  EFI_PHYSICAL_ADDRESS Third = 0;
  EXPECT_EQ(BS->AllocatePool(EfiBootServicesData, 16, &First), EFI_SUCCESS);
  EXPECT_EQ(BS->AllocatePool(EfiBootServicesData, 16, &Second), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Second, nullptr);
  EXPECT_EQ(BS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &Third), EFI_SUCCESS);
  EXPECT_EQ(Env.Memory().OutstandingPool().size(), 1u);
}

TEST_F(AllocationFailureTest, AllocationsOfAtLeastTheSizeFail) {
  // The threshold is in bytes and applies to both services: 0x1FFFF bytes of pool is one byte
  // under it, while 0x20 pages make 0x20000 bytes, equal to the threshold, and fail.
  Env.Memory().FailAllocationsOfAtLeast(0x20000);
  VOID* Small = nullptr;
  VOID* Large = nullptr;
  EFI_PHYSICAL_ADDRESS Pages = 0x0FFFFFFF;
  EXPECT_EQ(BS->AllocatePool(EfiBootServicesData, 0x1FFFF, &Small), EFI_SUCCESS);
  EXPECT_EQ(BS->AllocatePool(EfiBootServicesData, 0x20000, &Large), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(BS->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 0x20, &Pages), EFI_OUT_OF_RESOURCES);
  // Clearing the failures lets the same 0x20000-byte request succeed.
  Env.Memory().ClearAllocationFailures();
  EXPECT_EQ(BS->AllocatePool(EfiBootServicesData, 0x20000, &Large), EFI_SUCCESS);
}

class MemoryMapTest : public EnvTest {};

TEST_F(MemoryMapTest, TooSmallBufferLearnsTheSizeThenTheMapCoversTheArena) {
  UINTN Size = 0;
  UINTN Key = 0;
  UINTN DescriptorSize = 0;
  UINT32 Version = 0;
  // A null buffer with a size of 0 returns EFI_BUFFER_TOO_SMALL together with the size needed and
  // the descriptor size.
  ASSERT_EQ(BS->GetMemoryMap(&Size, nullptr, &Key, &DescriptorSize, &Version), EFI_BUFFER_TOO_SMALL);
  ASSERT_GT(Size, 0u);
  ASSERT_GE(DescriptorSize, sizeof(EFI_MEMORY_DESCRIPTOR));
  std::vector<UINT8> Map(Size);
  ASSERT_EQ(BS->GetMemoryMap(&Size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(Map.data()), &Key, &DescriptorSize,
                             &Version),
            EFI_SUCCESS);
  EXPECT_EQ(Version, 1u);
  UINT64 ArenaPages = 0;
  // The loop steps by DescriptorSize, not sizeof(EFI_MEMORY_DESCRIPTOR), because the check above
  // allows a descriptor to be larger than the struct.
  for (UINTN Offset = 0; Offset < Size; Offset += DescriptorSize) {
    const auto* D = reinterpret_cast<const EFI_MEMORY_DESCRIPTOR*>(Map.data() + Offset);
    if (D->PhysicalStart >= kArenaBase) {
      ArenaPages += D->NumberOfPages;
    }
  }
  // The pages of all descriptors starting at or above kArenaBase must add up to the whole arena,
  // so the map covers the arena without gaps.
  EXPECT_EQ(ArenaPages, (kArenaEnd - kArenaBase) / EFI_PAGE_SIZE);
}

TEST_F(MemoryMapTest, KeyChangesWithAllocations) {
  UINTN Size = 0;
  UINTN DescriptorSize = 0;
  UINT32 Version = 0;
  UINTN KeyBefore = 0;
  UINTN KeyAfter = 0;
  // Only the sizes from this call are used; four spare descriptors leave room in case the
  // allocation below adds entries, and the buffer is then reused at its full size.
  BS->GetMemoryMap(&Size, nullptr, &KeyBefore, &DescriptorSize, &Version);
  Size += 4 * DescriptorSize;
  std::vector<UINT8> Map(Size);
  ASSERT_EQ(BS->GetMemoryMap(&Size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(Map.data()), &KeyBefore,
                             &DescriptorSize, &Version),
            EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS Address = 0;
  ASSERT_EQ(BS->AllocatePages(AllocateAnyPages, EfiLoaderData, 1, &Address), EFI_SUCCESS);
  Size = Map.size();
  ASSERT_EQ(BS->GetMemoryMap(&Size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(Map.data()), &KeyAfter,
                             &DescriptorSize, &Version),
            EFI_SUCCESS);
  // An allocation between the two fetches must change the map key.
  EXPECT_NE(KeyBefore, KeyAfter);
}

TEST(FreshEnvironmentTest, ANewEnvironmentStartsWithNothingAllocated) {
  VOID* Leaked = nullptr;
  {
    // This environment is destroyed with its 32-byte pool block never freed.
    hostenv::Environment First;
    ASSERT_EQ(First.BootServices()->AllocatePool(EfiBootServicesData, 32, &Leaked), EFI_SUCCESS);
  }
  hostenv::Environment Second;
  // The next environment starts with nothing outstanding and does not know the old pointer, so
  // freeing it aborts.
  EXPECT_TRUE(Second.Memory().OutstandingPool().empty());
  EXPECT_TRUE(Second.Memory().OutstandingPages().empty());
  EXPECT_DEATH(Second.BootServices()->FreePool(Leaked), "FreePool");
}

TEST(FreshEnvironmentTest, OnlyOneEnvironmentLivesAtATime) {
  hostenv::Environment First;
  // Constructing a second Environment while First is alive aborts; the death test runs in a child
  // process, so First is unaffected.
  EXPECT_DEATH(hostenv::Environment Second, "second environment");
}

}  // namespace
