// Secure capsules as the shell flow takes them: the file searched for the
// driver's identification, the signer marker and the BIOS, EC, ME and PFAT
// containers; the platform's word on it; the BIOS-region test; then the
// capsule path: the sizes of the BIOS image it carries against the flash
// part and the descriptor regions, and the hand-over to the BIOS through
// 48h (a secure platform, by address or copied to the EFI system
// partition) or the legacy update of that image (a legacy platform).
//
// Input: the file, then one option byte. Bit 0: a secure platform, else a
// legacy one. Bit 1: the BIOS can take a capsule from the ESP and
// [SecureUpdate] viaESP is 1. Bit 2: a BIOS-region update. Bit 3: the
// BIOS takes the capsule's signature as valid (the signature check itself
// is the BIOS's, not the driver's).
#include <cstdint>
#include <filesystem>

#include "driver/rom/ExternalRegions.h"
#include "driver/secure/Capsule.h"
#include "tests/fuzz/support/FuzzPlatform.h"

namespace {
constexpr uint8_t kOptionSecure = 0x01;
constexpr uint8_t kOptionViaEsp = 0x02;
constexpr uint8_t kOptionBiosRegion = 0x04;
constexpr uint8_t kOptionSigned = 0x08;
constexpr UINT8 kLegacyPlatform = 0xEF;

BOOLEAN TrustAny(VOID*, const UINT8*, UINT32) { return TRUE; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const SIM_BIOS_PROFILE profile = fuzzsupport::SmallPlatformProfile(nullptr);
  // The ESP copy needs a volume.
  fuzzsupport::FuzzPlatform& platform = fuzzsupport::FuzzPlatform::Get(&profile, true);
  // An EFI system partition holds "\EFI" already.
  static const bool esp = std::filesystem::create_directories(platform.Scratch() / "EFI");
  (void)esp;
  if (Size == 0) {
    return 0;
  }
  const uint8_t options = Data[Size - 1];
  SIM_BIOS_SECURE_FLASH& secure = platform.Profile().SecureFlash;
  secure.CapsuleQueryStatus = (options & kOptionSecure) != 0 ? 0 : kLegacyPlatform;
  secure.EspCapable = (options & kOptionViaEsp) != 0 ? 1 : 0;
  platform.SetCapsuleVerifier((options & kOptionSigned) != 0 ? TrustAny : nullptr);
  platform.BeginRun(Data, Size);
  {
    const fuzzsupport::PoolCopy file(Data, Size - 1);
    SetRegionSelection((options & kOptionBiosRegion) != 0 ? REGION_SELECT_BIOS : 0);
    SetSecureUpdateViaEsp((options & kOptionViaEsp) != 0 ? 1 : 0);
    IsSecurePlatform();
    const BOOLEAN capsule = AnalyzeSecureImage(file.Data(), file.Size());
    if (CheckSecureImageAccepted()) {
      IsBiosOnlyImg(file.Data(), file.Size());
      if (capsule) {
        FuncUpdate_via48h(file.Data(), file.Size());
      }
    }
  }
  platform.EndRun();
  return 0;
}
