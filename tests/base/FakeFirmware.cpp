/*
 * Fakes the firmware's console and memory services so library code can run on the host. The
 * constructor registers the instance in a file-level pointer, fills the console and boot-service
 * slots with the functions below, and passes the image handle and system table to
 * UefiLibInitialize. Each fake reaches the instance through that pointer to log its arguments, so
 * only one instance may live at a time. The destructor clears the pointer and the library globals.
 * Pool calls use the host heap, and page calls hand out the instance's own block.
 */
#include "FakeFirmware.h"

#include <cstdlib>
#include <cstring>

namespace {
FakeFirmware* gFake = nullptr;

EFI_STATUS EFIAPI FakeOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* text) {
  gFake->ConsoleWrites.emplace_back(text);
  return EFI_SUCCESS;
}

// Size and type are logged before FailPool is checked, so failed requests also appear in PoolSizes
// and PoolTypes.
EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  gFake->PoolSizes.push_back(size);
  gFake->PoolTypes.push_back(type);
  if (gFake->FailPool) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Fresh pool memory is not zeroed by firmware: make that visible.
  *buffer = std::malloc(size == 0 ? 1 : size);
  std::memset(*buffer, 0xCC, size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFreePool(VOID* buffer) {
  gFake->PoolFreed.push_back(buffer);
  std::free(buffer);
  return EFI_SUCCESS;
}

// Hands out the one page block when it lies below the limit, as firmware
// would with AllocateMaxAddress; anything else it cannot satisfy.
EFI_STATUS EFIAPI FakeAllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                EFI_PHYSICAL_ADDRESS* memory) {
  // Logs the limit as the caller passed it, before *memory is overwritten.
  gFake->PageRequests.push_back({type, memoryType, pages, *memory});
  // For example, 4 pages at block address B end at B+16383. A limit of PageBlockLast() therefore
  // passes, and one byte lower fails.
  if (type != AllocateMaxAddress || pages > FakeFirmware::kPageBlockPages ||
      (EFI_PHYSICAL_ADDRESS)(UINTN)gFake->PageBlock() + pages * 4096 - 1 > *memory) {
    return EFI_NOT_FOUND;
  }
  *memory = (EFI_PHYSICAL_ADDRESS)(UINTN)gFake->PageBlock();
  return EFI_SUCCESS;
}

// Only records the call; the block belongs to the instance, so nothing is released.
EFI_STATUS EFIAPI FakeFreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  gFake->PagesFreed.push_back({memory, pages});
  return EFI_SUCCESS;
}
}  // namespace

FakeFirmware::FakeFirmware() {
  if (gFake != nullptr) {
    std::abort();  // one fake at a time
  }
  // The slots are filled before UefiLibInitialize, so the tables it receives are already complete.
  gFake = this;
  conOut_.OutputString = FakeOutputString;
  bs_.AllocatePool = FakeAllocatePool;
  bs_.FreePool = FakeFreePool;
  bs_.AllocatePages = FakeAllocatePages;
  bs_.FreePages = FakeFreePages;
  st_.ConOut = &conOut_;
  st_.BootServices = &bs_;
  st_.RuntimeServices = &rt_;
  UefiLibInitialize(ImageHandle(), &st_);
}

// Resets the globals so nothing keeps pointing at this instance's tables after it is gone.
FakeFirmware::~FakeFirmware() {
  gST = nullptr;
  gBS = nullptr;
  gRT = nullptr;
  gImageHandle = nullptr;
  gFake = nullptr;
}

UINT8* FakeFirmware::PageBlock() { return pages_; }

EFI_PHYSICAL_ADDRESS FakeFirmware::PageBlockLast() {
  // Base + 4*4096 - 1: the highest limit at which a full-block request just fits.
  return (EFI_PHYSICAL_ADDRESS)(UINTN)pages_ + sizeof(pages_) - 1;
}
