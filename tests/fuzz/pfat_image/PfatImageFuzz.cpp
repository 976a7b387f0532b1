// PFAT image files as the shell flow takes them on a PFAT platform: the
// "$PFATHDR" and "$PFATCER" sections found and the image checksum tested,
// then the PFAT path: the file's size against the flash part and the
// descriptor regions, the protection policy, the PFAT block table, and
// every block joined with its header and certificate entry and handed to
// the simulated BIOS through 41h and 42h, which checks each block it gets.
//
// Input: the file, then one option byte. Bit 0: a BIOS-region update (the
// region maps asked), else a whole-ROM one. Bit 1: the file as it is;
// otherwise the harness first makes its image checksum right, so that the
// mutations reach the path behind the checksum test.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/rom/ExternalRegions.h"
#include "driver/secure/Pfat.h"
#include "driver/secure/PfatCalls.h"
#include "tests/fuzz/support/FuzzPlatform.h"
#include "tools/fixture/Bytes.h"
#include "tools/fixture/Pfat.h"

namespace {
constexpr uint8_t kOptionBiosRegion = 0x01;
constexpr uint8_t kOptionAsIs = 0x02;
constexpr size_t kCertificateHeader = 32;
constexpr size_t kChecksumField = 20;

void SupportPfat(SIM_BIOS_PROFILE* Profile) { Profile->Companions.Pfat.Supported = 1; }

// The checksum the certificate section's header should hold, where that
// header lies whole in the file.
void MakeChecksumRight(std::vector<uint8_t>& File) {
  static const char kMagic[] = "$PFATCER";
  const auto at = std::search(File.begin(), File.end(), kMagic, kMagic + 8);
  const size_t offset = size_t(at - File.begin());
  if (at == File.end() || File.size() - offset < kCertificateHeader) {
    return;
  }
  const uint64_t count = fixture::Get32(File.data() + offset + 12);
  const uint64_t entry = fixture::Get32(File.data() + offset + 16);
  uint64_t end = offset + entry * count + kCertificateHeader;
  if (end > File.size()) {
    end = File.size();
  }
  fixture::Put32(File, offset + kChecksumField,
                 fixture::PfatImageChecksum(File.data(), size_t(end), offset + kChecksumField));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const SIM_BIOS_PROFILE profile = fuzzsupport::SmallPlatformProfile(SupportPfat);
  fuzzsupport::FuzzPlatform& platform = fuzzsupport::FuzzPlatform::Get(&profile, false);
  if (Size == 0) {
    return 0;
  }
  const uint8_t options = Data[Size - 1];
  std::vector<uint8_t> file(Data, Data + Size - 1);
  if ((options & kOptionAsIs) == 0) {
    MakeChecksumRight(file);
  }
  platform.BeginRun(Data, Size);
  {
    const fuzzsupport::PoolCopy copy(file.data(), file.size());
    SetRegionSelection((options & kOptionBiosRegion) != 0 ? REGION_SELECT_BIOS : 0);
    // The shell flow stops unless the file is a signed PFAT image whose
    // checksum holds.
    if (ProcessPfatImage(copy.Data(), copy.Size()) && CheckPfatImageValid() && IsSupportPfat()) {
      FuncUpdate_via42h(copy.Data(), copy.Size());
    }
  }
  platform.EndRun();
  return 0;
}
