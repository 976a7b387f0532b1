// 11h: the tool lends a 4096-byte buffer (ESI) announced by "$BUFFER_" and
// its size; the BIOS answers model name and version in CHAR16 (EDI), its
// control switch byte in AH and the extend switch in ECX.
#include "base/BaseMemory.h"
#include "sim/bios/handlers/Handlers.h"
#include "sim/bios/handlers/Reply.h"

namespace {

const UINT32 kRequestSize = 4096;
const UINT32 kAnswerSize = 320;
const UINT32 kModelVersionOffset = 64;
const CHAR8 kBufferTag[] = "$BUFFER_";

}  // namespace

VOID SimBiosHandlePlatformInfo(SIM_BIOS_CALL* Call) {
  SIM_BIOS_BUFFER buffers[] = {
      {SIM_BIOS_STAGED_ESI, kRequestSize, NULL},
      {SIM_BIOS_STAGED_EDI, kAnswerSize, NULL},
  };
  if (!SimBiosMapBuffers(Call, buffers, 2, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  const UINT8* request = buffers[0].Bytes;
  SimBiosLogBuffer(Call, &buffers[0], SIM_BIOS_STAGED_IN);
  if (CompareMem(request, kBufferTag, 8) != 0 || SimBiosGet32(request + 8) != kRequestSize) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  const SIM_BIOS_PLATFORM_INFO* info = &Call->Bios->Profile.PlatformInfo;
  UINT8* answer = buffers[1].Bytes;
  ZeroMem(answer, kAnswerSize);
  SimBiosPutWideText(answer, info->ModelName, SIM_BIOS_MODEL_NAME_SIZE);
  SimBiosPutWideText(answer + kModelVersionOffset, info->ModelVersion, SIM_BIOS_MODEL_VERSION_SIZE);
  SimBiosLogBuffer(Call, &buffers[1], SIM_BIOS_STAGED_OUT);
  SimBiosAnswerSuccess(Call, info->Switches);
  Call->Out->Ecx = info->ExtendSwitch;
}
