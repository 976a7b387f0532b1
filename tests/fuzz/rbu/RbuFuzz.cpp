// RBU images as the shell flow takes them: the "$RBU" header, the optional
// "$BIS" server block and the checksum trailer located and tested, then
// the RBU engine: the whole file handed to an OEM secure BIOS through 4Ch
// (verify, then flash; the simulated BIOS checks the file itself), or its
// raw FD written by the legacy engine.
//
// Each input is tried as it is and then with both checksums made right,
// which the checksum test must then accept; only the second reaches the
// engine, so the mutations get past the checksums.
//
// Input: the file, then one option byte. Bit 0: an OEM secure platform,
// else a legacy one. Bit 1: a refused verify lets the tool write the raw
// FD itself.
#include <cstdint>

#include "driver/secure/Rbu.h"
#include "tests/fuzz/support/FuzzPlatform.h"

namespace {
constexpr uint8_t kOptionOemSecure = 0x01;
constexpr uint8_t kOptionLegacyWrite = 0x02;
constexpr UINT8 kNotSupported = 0xEF;

// The trailer as the packing tool writes it: the FD checksum over the
// bytes from the header's end to the trailer, then the Entire checksum
// over everything before its own four bytes.
void Put32(UINT8* At, UINT32 Value) {
  for (int i = 0; i < 4; i++) {
    At[i] = UINT8(Value >> (8 * i));
  }
}

// The end of the bytes that decide the layout: "$RBU" and the header size
// byte, and a server block's signature and length.
UINT32 LayoutFieldsEnd(const UINT8* File, UINT32 HeaderSize) {
  const UINT32 fixedEnd = 5;
  const UINT32 serverEnd = HeaderSize + 6;
  const BOOLEAN server = File[HeaderSize] == '$' && File[HeaderSize + 1] == 'B' && File[HeaderSize + 2] == 'I' &&
                         File[HeaderSize + 3] == 'S';
  return server && serverEnd > fixedEnd ? serverEnd : fixedEnd;
}

void MakeChecksumsRight(UINT8* File, UINT32 Length, UINT32 HeaderSize) {
  Put32(File + Length - RBU_TRAILER_SIZE, RbuChecksum(File + HeaderSize, Length - HeaderSize - RBU_TRAILER_SIZE));
  Put32(File + Length - 4, RbuChecksum(File, Length - 4));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const SIM_BIOS_PROFILE profile = fuzzsupport::SmallPlatformProfile(nullptr);
  fuzzsupport::FuzzPlatform& platform = fuzzsupport::FuzzPlatform::Get(&profile, false);
  if (Size == 0) {
    return 0;
  }
  const uint8_t options = Data[Size - 1];
  SIM_BIOS_SECURE_FLASH& secure = platform.Profile().SecureFlash;
  secure.RbuQueryStatus = (options & kOptionOemSecure) != 0 ? 0 : kNotSupported;
  secure.RbuLegacyWrite = (options & kOptionLegacyWrite) != 0 ? 1 : 0;
  platform.BeginRun(Data, Size);
  {
    const fuzzsupport::PoolCopy file(Data, Size - 1);
    if (DetectRbuImage(file.Data(), file.Size())) {
      CheckRbuChecksum(file.Data(), file.Size());
      if (gRbu.LayoutValid) {
        // Where the trailer overlaps the fields that give the layout (a
        // header size byte below 5, a tiny file), writing it changes the
        // layout; elsewhere the checksum test must take the file.
        const BOOLEAN keepsLayout = file.Size() - RBU_TRAILER_SIZE >= LayoutFieldsEnd(file.Data(), gRbu.HeaderSize);
        MakeChecksumsRight(file.Data(), file.Size(), gRbu.HeaderSize);
        const BOOLEAN accepted = DetectRbuImage(file.Data(), file.Size()) && CheckRbuChecksum(file.Data(), file.Size());
        if (keepsLayout && !accepted) {
          fuzzsupport::FuzzFail("an RBU image with both checksums right is refused");
        }
        if (accepted) {
          FuncUpdate_via4Ch(file.Data(), file.Size());
        }
      }
    } else if (IsRbuImage()) {
      fuzzsupport::FuzzFail("a file that is not an RBU image left the RBU state set");
    }
  }
  platform.EndRun();
  return 0;
}
