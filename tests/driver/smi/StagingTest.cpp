// The two staging buffers: where they lie, how they grow, what may be
// copied out of them, and that the driver's unload gives them back.
#include <cstring>
#include <vector>

#include "base/UefiGlobals.h"
#include "driver/smi/Transport.h"
#include "tests/driver/smi/TeluxHarness.h"

namespace {
using smitest::TeluxTest;

// Sums the page counts of all page allocations still held, so tests can see pages taken or given
// back.
UINT64 PagesHeld(const hostenv::MemoryManager& Memory) {
  UINT64 pages = 0;
  for (const auto& allocation : Memory.OutstandingPages()) {
    pages += allocation.Pages;
  }
  return pages;
}

// Sums the byte sizes of all pool allocations still held.
UINT64 PoolHeld(const hostenv::MemoryManager& Memory) {
  UINT64 bytes = 0;
  for (const auto& allocation : Memory.OutstandingPool()) {
    bytes += allocation.Size;
  }
  return bytes;
}

// Returns true for a Length of 0.
bool AllZero(const UINT8* Bytes, UINTN Length) {
  for (UINTN i = 0; i < Length; i++) {
    if (Bytes[i] != 0) {
      return false;
    }
  }
  return true;
}

// Each buffer is 0x20000 bytes, which is 32 pages of 4096 bytes. Each must start on a page
// boundary and end at or below 0x0FFFFFFF, the last byte under 256 MiB.
TEST_F(TeluxTest, BuffersAreZeroedPagesBelow256MiB) {
  const UINT64 before = PagesHeld(Env.Memory());

  ASSERT_TRUE(AllocateTeluxBuffers());

  EXPECT_EQ(PagesHeld(Env.Memory()), before + 2 * 32);
  for (const TELUX_STAGING_BUFFER& buffer : gTelux.Staging) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(buffer.Address);
    EXPECT_EQ(address % 4096, 0u);
    EXPECT_LE(address + buffer.Capacity - 1, 0x0FFFFFFFu);
    EXPECT_EQ(buffer.Capacity, 0x20000u);
    EXPECT_TRUE(AllZero(buffer.Address, buffer.Capacity));
  }
}

// The second allocation is made to fail. The first buffer's 32 pages must then be freed and its
// slot left null, so the count of pages held returns to its starting value.
TEST_F(TeluxTest, SecondBufferFailureReleasesTheFirst) {
  const UINT64 before = PagesHeld(Env.Memory());
  Env.Memory().FailNthAllocation(2);

  EXPECT_FALSE(AllocateTeluxBuffers());

  EXPECT_EQ(PagesHeld(Env.Memory()), before);
  EXPECT_EQ(gTelux.Staging[0].Address, nullptr);
}

class TeluxStagingTest : public TeluxTest {
 protected:
  void SetUp() override {
    TeluxTest::SetUp();
    Ready();
  }
};

// Buffer numbers start at 1: number 2 is Staging[1], and the reported address is that buffer's
// start.
TEST_F(TeluxStagingTest, StageInCopiesAndReportsAddress) {
  const UINT8 data[5] = {1, 2, 3, 4, 5};
  VOID* address = nullptr;

  ASSERT_TRUE(TeluxStageIn(2, data, sizeof(data), &address));

  EXPECT_EQ(address, gTelux.Staging[1].Address);
  EXPECT_EQ(std::memcmp(address, data, sizeof(data)), 0);
}

// Only numbers 1 and 2 are accepted. Rejected numbers leave the address out-parameter null and the
// first 16 bytes of both buffers zero.
TEST_F(TeluxStagingTest, StageInRefusesOtherBufferNumbers) {
  const UINT8 data[4] = {9, 9, 9, 9};
  for (UINT8 number : {0, 3, 255}) {
    VOID* address = nullptr;
    EXPECT_FALSE(TeluxStageIn(number, data, sizeof(data), &address)) << int(number);
    EXPECT_EQ(address, nullptr);
  }
  EXPECT_TRUE(AllZero(gTelux.Staging[0].Address, 16));
  EXPECT_TRUE(AllZero(gTelux.Staging[1].Address, 16));
}

// 0x30000 exceeds the 0x20000 capacity, so Staging[0] is replaced by an exact 0x30000-byte pool
// block. Its 32 pages are returned.
TEST_F(TeluxStagingTest, LongerRequestReplacesBufferWithPool) {
  std::vector<UINT8> data(0x30000, 0x6C);
  const UINT64 pages = PagesHeld(Env.Memory());
  const UINT64 pool = PoolHeld(Env.Memory());
  VOID* address = nullptr;

  ASSERT_TRUE(TeluxStageIn(1, data.data(), UINT32(data.size()), &address));

  EXPECT_EQ(gTelux.Staging[0].Capacity, 0x30000u);
  EXPECT_EQ(address, gTelux.Staging[0].Address);
  EXPECT_EQ(std::memcmp(address, data.data(), data.size()), 0);
  EXPECT_EQ(PagesHeld(Env.Memory()), pages - 32);
  EXPECT_EQ(PoolHeld(Env.Memory()), pool + 0x30000);
  // The grown buffer stays for later, shorter requests.
  VOID* again = nullptr;
  ASSERT_TRUE(TeluxStageIn(1, data.data(), 16, &again));
  EXPECT_EQ(again, address);
}

// When the pool cannot give 0x30000 bytes, the call fails and Staging[0] keeps its old address,
// capacity and zeroed contents. A null address out-parameter is accepted.
TEST_F(TeluxStagingTest, GrowthThePoolCannotGiveLeavesBufferAsItWas) {
  UINT8* old = gTelux.Staging[0].Address;
  std::vector<UINT8> data(0x30000, 0x6C);
  Env.Memory().FailAllocationsOfAtLeast(0x30000);

  EXPECT_FALSE(TeluxStageIn(1, data.data(), UINT32(data.size()), nullptr));

  EXPECT_EQ(gTelux.Staging[0].Address, old);
  EXPECT_EQ(gTelux.Staging[0].Capacity, 0x20000u);
  EXPECT_TRUE(AllZero(old, 0x20000));
}

// Only a pointer equal to a buffer's start, with a length within its capacity, is copied. s2+1 and
// 0x20001 are both refused, and out stays zero.
TEST_F(TeluxStagingTest, StageOutOnlyFromStagingBuffersWithinCapacity) {
  const UINT8 data[4] = {0xC1, 0xC2, 0xC3, 0xC4};
  VOID* s2 = nullptr;
  ASSERT_TRUE(TeluxStageIn(2, data, sizeof(data), &s2));
  UINT8 out[4] = {};

  EXPECT_FALSE(TeluxStageOut(static_cast<UINT8*>(s2) + 1, 3, out));
  EXPECT_FALSE(TeluxStageOut(s2, 0x20001, out));
  EXPECT_EQ(std::memcmp(out, "\0\0\0\0", 4), 0);
  EXPECT_TRUE(TeluxStageOut(s2, sizeof(out), out));
  EXPECT_EQ(std::memcmp(out, data, sizeof(data)), 0);
}

// Staging[1] is grown into pool (0x28000 bytes) before unload, so the unload must give back both
// the pages and the pool block. Clearing DriverHandle stops the fixture from holding the unloaded
// image.
TEST_F(TeluxTest, DriverUnloadReleasesStagingBuffers) {
  const UINT64 pages = PagesHeld(Env.Memory());
  const UINT64 pool = PoolHeld(Env.Memory());
  ASSERT_EQ(StartDriver(), EFI_SUCCESS);
  ASSERT_TRUE(AllocateTeluxBuffers());
  std::vector<UINT8> data(0x28000, 1);
  ASSERT_TRUE(TeluxStageIn(2, data.data(), UINT32(data.size()), nullptr));

  ASSERT_EQ(Env.BootServices()->UnloadImage(DriverHandle), EFI_SUCCESS);
  DriverHandle = nullptr;

  EXPECT_EQ(PagesHeld(Env.Memory()), pages);
  EXPECT_EQ(PoolHeld(Env.Memory()), pool);
}

}  // namespace
