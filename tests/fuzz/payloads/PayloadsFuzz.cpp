// The containers at the end of a carrying image, as the driver finds its
// own payloads and the host applications find the driver: the PE fields
// that lead to the last section, the container walk, the tag search.
// Every slot a walk accepts is read to its last byte, so a container that
// was taken although it reaches past the image is an ASan report.
#include <cstdint>
#include <vector>

#include "base/UefiGlobals.h"
#include "driver/core/Payloads.h"
#include "launcher/DriverLoad.h"
#include "tests/fuzz/support/FuzzEnv.h"
#include "uefi/Protocol/LoadedImage.h"

namespace {
volatile UINT8 gSink;

void ReadAll(const UINT8* Data, UINTN Length) {
  UINT8 sum = 0;
  for (UINTN i = 0; i < Length; i++) {
    sum = (UINT8)(sum + Data[i]);
  }
  gSink = sum;
}

// A handle whose Loaded Image protocol describes the input, as the host
// application's own image.
EFI_LOADED_IMAGE_PROTOCOL gSelf;
EFI_HANDLE SelfHandle() {
  static EFI_HANDLE handle = [] {
    EFI_HANDLE created = NULL;
    if (EFI_ERROR(gBS->InstallProtocolInterface(&created, (EFI_GUID*)&gEfiLoadedImageProtocolGuid,
                                                EFI_NATIVE_INTERFACE, &gSelf))) {
      __builtin_trap();
    }
    return created;
  }();
  return handle;
}

void DriverView(std::vector<UINT8>& Image) {
  ResetPayloadState();
  if (!LocatePayloads(Image.data(), Image.size())) {
    return;
  }
  for (UINTN s = 0; s < PayloadSlotCount; s++) {
    ReadAll(PayloadContainer((PAYLOAD_SLOT)s), PAYLOAD_HEADER_LENGTH);
    ReadAll(PayloadData((PAYLOAD_SLOT)s), PayloadLength((PAYLOAD_SLOT)s));
  }
  gSink = (UINT8)(IsEcImagePresent() + IsMeImagePresent() + IsNativeMeOnly() + IsPfatImagePresent());
  ShowPayloadSignatures();
}

void LauncherView(std::vector<UINT8>& Image) {
  ResetDriverLoad();
  gSelf.ImageBase = Image.data();
  gSelf.ImageSize = Image.size();
  if (FindDriverPayload(SelfHandle())) {
    ReadAll(gDriverLoad.DriverPayload, PAYLOAD_HEADER_LENGTH + (UINTN)gDriverLoad.DriverLength);
  }
}

// The tag searches are one routine with different tags: one of them
// covers it, and each scan of the whole input costs.
void TagSearch(const std::vector<UINT8>& Image) {
  UINTN offset = 0;
  UINTN length = 0;
  if (SearchIniImageTag(Image.data(), Image.size(), &offset, &length)) {
    ReadAll(Image.data() + offset, length);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::Begin(Data, Size);
  // The walks take a writable image (the signature listing writes tags).
  std::vector<UINT8> image(Data, Data + Size);
  UINTN start = 0;
  if (FindLastSectionStart(image.data(), image.size(), &start)) {
    ReadAll(image.data() + start, 1);
  }
  DriverView(image);
  LauncherView(image);
  TagSearch(image);
  fuzz::ExpectPoolReleased();
  return 0;
}
