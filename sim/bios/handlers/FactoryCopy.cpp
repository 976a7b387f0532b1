// 49h: the BIOS restores its factory copy. Each accepted request is
// counted in SIM_BIOS.Companions.FactoryCopyRestores.
#include "base/BaseMemory.h"
#include "sim/bios/handlers/Pfat.h"
#include "sim/bios/handlers/Reply.h"

namespace {
// The block at ECX is 16 bytes: "$RDI", a u32 length that must be 16, and a u16 status at byte 14
// that is written back.
const UINT32 kRequestSize = 16;
const UINT32 kStatus = 14;
const UINT16 kStatusUnknownType = 0x8000;
}  // namespace

VOID SimBiosHandleFactoryCopy(SIM_BIOS_CALL* Call) {
  const SIM_BIOS_COMPANIONS* companions = &Call->Bios->Profile.Companions;
  // A profile lacking the factory copy is refused before anything is mapped.
  if (SimBiosRefuseLacking(Call, companions->Lacks, SIM_BIOS_LACKS_FACTORY_COPY)) {
    return;
  }
  SIM_BIOS_BUFFER block = {SIM_BIOS_STAGED_ECX, kRequestSize, NULL};
  if (!SimBiosMapBuffers(Call, &block, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &block, SIM_BIOS_STAGED_IN);
  if (CompareMem(block.Bytes, "$RDI", 4) != 0 || SimBiosGet32(block.Bytes + 4) != kRequestSize) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  // An unknown type is reported in the block's status word while AL still answers 00h; only a
  // restore with status 0 is counted.
  if (companions->FactoryCopyUnknown != 0) {
    SimBiosPut16(block.Bytes + kStatus, kStatusUnknownType);
  } else {
    SimBiosPut16(block.Bytes + kStatus, 0);
    Call->Bios->Companions.FactoryCopyRestores++;
  }
  SimBiosLogBuffer(Call, &block, SIM_BIOS_STAGED_OUT);
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}
