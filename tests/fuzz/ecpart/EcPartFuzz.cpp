// The BIOS's EC part information (21h): the part size index it returns and
// its 52-byte block, made into the part list, then the size check of an EC
// image against it. Input: the index byte, the image length (u32), the
// block (missing bytes zero).
#include <cstdint>
#include <cstring>
#include <memory>

#include "driver/companion/EcUpdate.h"
#include "tests/fuzz/support/FuzzEnv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::Begin(Data, Size);
  fuzz::InputReader in(Data, Size);
  const UINT8 index = in.Byte();
  const UINT32 imageLength = in.Le32();
  // A block of its own size on the heap: a read past it is reported.
  std::unique_ptr<EC_INFO_BLOCK> block(new EC_INFO_BLOCK);
  std::memset(block.get(), 0, sizeof(EC_INFO_BLOCK));
  const std::vector<uint8_t> bytes = in.Rest();
  if (!bytes.empty()) {
    std::memcpy(block.get(), bytes.data(), bytes.size() < sizeof(EC_INFO_BLOCK) ? bytes.size() : sizeof(EC_INFO_BLOCK));
  }

  ResetEcUpdate();
  gEcUpdate.PartInfoAsked = TRUE;
  gEcUpdate.PartInfoResult = Process21hOutputData(index, block.get());
  const EC_PART_INFO& info = gEcUpdate.PartInfo;
  if (info.PartCount > EC_MAX_PARTS) {
    __builtin_trap();
  }
  UINT64 whole = 0;
  for (UINT32 k = 0; k < info.PartCount; k++) {
    whole += info.PartSizes[k];
  }
  // The whole size is the parts' sum, held at 4 GiB - 1.
  if (gEcUpdate.PartInfoResult && info.WholeSize != (whole > 0xFFFFFFFFull ? 0xFFFFFFFFu : (UINT32)whole)) {
    __builtin_trap();
  }
  const BOOLEAN fits = SMI_CheckEcPartSize(imageLength);
  if (fits && (!gEcUpdate.PartInfoResult || info.WholeSize < imageLength)) {
    __builtin_trap();
  }
  if (EcIndexToSize(EcSizeToIndex(imageLength)) != 0 && EcSizeToIndex(EcIndexToSize(EcSizeToIndex(imageLength))) !=
                                                           EcSizeToIndex(imageLength)) {
    __builtin_trap();
  }
  fuzz::ExpectPoolReleased();
  return 0;
}
