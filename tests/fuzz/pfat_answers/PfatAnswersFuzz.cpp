// The BIOS's 41h and 49h answers on the PFAT path: the support query, the
// size bytes, physical size, status bits and return code of each block's
// announcement and result, and the factory-copy restore's answer. A valid
// PFAT image goes through the shell flow's PFAT path; the simulated BIOS
// writes the blocks (42h) but every 41h and 49h answer comes from the input.
//
// Input: the answers in the order asked, each a status byte (AL) and the
// answer block (52 bytes for 41h, 16 for 49h); past the end of the input
// every answer is zero.
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/rom/ExternalRegions.h"
#include "driver/secure/Pfat.h"
#include "driver/secure/PfatCalls.h"
#include "tests/fuzz/support/FuzzEnv.h"
#include "tests/fuzz/support/FuzzPlatform.h"
#include "tools/fixture/Pfat.h"

namespace {
constexpr UINT32 kFactoryCopyAnswerSize = 16;

void SupportPfat(SIM_BIOS_PROFILE* Profile) { Profile->Companions.Pfat.Supported = 1; }

// The BIOS region of the harness's platform as a signed PFAT image.
const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> data(fuzzsupport::kBiosSize);
    for (size_t i = 0; i < data.size(); i++) {
      data[i] = uint8_t(i * 13 + 1);
    }
    return fixture::PfatImageFile(data, {fuzzsupport::kPfatBlockSize,
                                         fuzzsupport::kRomBase + fuzzsupport::kBiosOffset});
  }();
  return image;
}

// Answers the request block at ECX with the next Length bytes of the input.
void Answer(SIM_BIOS_CALL* Call, UINT32 Length) {
  fuzz::InputReader& input = *static_cast<fuzz::InputReader*>(Call->Context);
  const UINT8 status = input.Byte();
  UINT8* block = SimBiosMap(Call, Call->In.Ecx, Length, SIM_BIOS_STATUS_BUFFER_TOO_SMALL);
  if (block == NULL) {
    return;
  }
  for (UINT32 i = 0; i < Length; i++) {
    block[i] = input.Byte();
  }
  SimBiosSetStatus(Call, status);
}

VOID Answer41h(SIM_BIOS_CALL* Call) { Answer(Call, PFAT_41H_ANSWER_SIZE); }
VOID Answer49h(SIM_BIOS_CALL* Call) { Answer(Call, kFactoryCopyAnswerSize); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const SIM_BIOS_PROFILE profile = fuzzsupport::SmallPlatformProfile(SupportPfat);
  fuzzsupport::FuzzPlatform& platform = fuzzsupport::FuzzPlatform::Get(&profile, false);
  fuzz::InputReader input(Data, Size);
  platform.BeginRun(Data, Size);
  SimBiosRegisterHandler(&platform.Bios(), 0x41, Answer41h, &input, 0);
  SimBiosRegisterHandler(&platform.Bios(), 0x49, Answer49h, &input, 0);
  {
    const fuzzsupport::PoolCopy file(Image().data(), Image().size());
    SetRegionSelection(REGION_SELECT_BIOS);
    if (ProcessPfatImage(file.Data(), file.Size()) && CheckPfatImageValid() && IsSupportPfat()) {
      FuncUpdate_via42h(file.Data(), file.Size());
    }
  }
  FuncTelux_49h();
  platform.EndRun();
  return 0;
}
