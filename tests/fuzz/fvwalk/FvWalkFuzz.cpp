// The launcher's walk over the firmware volumes of the BIOS image inside
// a driver file: it hides the volume holding the marked file while the
// driver loads and puts it back afterwards. The input is the driver file;
// a hide followed by a restore must give back the exact input bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "launcher/DriverLoad.h"
#include "tests/fuzz/support/FuzzEnv.h"

namespace {
void Run(const uint8_t* Data, size_t Size) {
  ResetDriverLoad();
  std::vector<UINT8> driver(Data, Data + Size);
  if (!HideTargetVolume(driver.data(), (UINT32)driver.size())) {
    ReleaseSavedVolume();
    return;
  }
  if (!gDriverLoad.HiddenVolumeFound) {
    // Nothing hidden: nothing may have changed either.
    if (Size != 0 && std::memcmp(driver.data(), Data, Size) != 0) {
      __builtin_trap();
    }
    return;
  }
  // The loader copies the file flat: the loaded image is the hidden copy.
  gDriverLoad.DriverLength = (UINT32)Size;
  if (!RestoreTargetVolume(driver.data(), driver.size()) || std::memcmp(driver.data(), Data, Size) != 0) {
    __builtin_trap();
  }
  ReleaseSavedVolume();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::Begin(Data, Size);
  if (Size > 0xFFFFFFFFu) {
    return 0;
  }
  Run(Data, Size);
  fuzz::ExpectPoolReleased();
  return 0;
}
