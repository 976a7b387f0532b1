// 17h: the flash-descriptor region maps. The tool passes the first 4096
// bytes of a new image (ESI, length in ECX) and gets a 512-byte answer
// (EDI): the regions as they are on the flash part at offset 0, and as
// the new image lays them out at offset 256. Only a request that holds a
// flash descriptor gets a new map; zeros, meaning no image, get an empty
// one.
#include "base/BaseMemory.h"
#include "sim/bios/handlers/Handlers.h"
#include "sim/bios/handlers/Reply.h"

namespace {

const UINT32 kRequestSize = 4096;
const UINT32 kAnswerSize = 512;
const UINT32 kMapSize = 256;
const UINT32 kEntrySize = 10;
const UINT8 kMapEnd[kEntrySize] = {0xFF};
// The flash descriptor's valid-signature word, 0FF0A55Ah at byte 16.
const UINT32 kDescriptorSignatureOffset = 16;
const UINT32 kDescriptorSignature = 0x0FF0A55Au;

VOID PutRegion(const VOID* List, UINT32 Index, UINT8* At) {
  const SIM_BIOS_MAP_ENTRY* entry = SimBiosMapEntry(List, Index);
  At[0] = entry->Type;
  SimBiosPut32(At + 1, entry->Start);
  SimBiosPut32(At + 5, entry->Size);
  At[9] = (UINT8)entry->Attributes;
}

VOID WriteRegions(const SIM_BIOS_MAP* Map, UINT8* At) {
  SIM_BIOS_LIST list = SimBiosMapList(Map, kEntrySize, PutRegion, kMapEnd);
  SimBiosWriteList(&list, At, kMapSize);
}

}  // namespace

VOID SimBiosHandleDescriptorRegions(SIM_BIOS_CALL* Call) {
  if (Call->In.Ecx != kRequestSize) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  SIM_BIOS_BUFFER buffers[] = {
      {SIM_BIOS_STAGED_ESI, kRequestSize, NULL},
      {SIM_BIOS_STAGED_EDI, kAnswerSize, NULL},
  };
  if (!SimBiosMapBuffers(Call, buffers, 2, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &buffers[0], SIM_BIOS_STAGED_IN);
  BOOLEAN hasDescriptor = SimBiosGet32(buffers[0].Bytes + kDescriptorSignatureOffset) == kDescriptorSignature;
  const SIM_BIOS_PROFILE* profile = &Call->Bios->Profile;
  UINT8* answer = buffers[1].Bytes;
  ZeroMem(answer, kAnswerSize);
  WriteRegions(&profile->CurrentRegions, answer);
  if (hasDescriptor) {
    WriteRegions(&profile->NewRegions, answer + kMapSize);
  } else {
    CopyMem(answer + kMapSize, kMapEnd, kEntrySize);
  }
  SimBiosLogBuffer(Call, &buffers[1], SIM_BIOS_STAGED_OUT);
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}
