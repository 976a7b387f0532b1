// 10h: the tool identifies itself in the block EDI points at; the BIOS
// overwrites the block with its platform status and answers permission and
// interface version in registers.
#include "base/BaseMemory.h"
#include "sim/bios/handlers/Handlers.h"
#include "sim/bios/handlers/Reply.h"

namespace {

const UINT32 kBlockSize = 1024;
const UINT32 kCommandFilterHeaderSize = 20;

const CHAR8 kVersionTag[] = "$VER";
const CHAR8 kTelux[] = "$TELUX";
const CHAR8 kBiosCheck[] = "$BIOSCHK";
const CHAR8 kCommandFilter[] = "$CMDFILT";

// "$VER" at 0, "$TELUX" at 9 and three ASCII digits of the tool's TELUX
// version at 15. Bytes 4 to 8 carry tool details the BIOS does not judge.
BOOLEAN IsToolInformation(const UINT8* Block) {
  if (CompareMem(Block, kVersionTag, 4) != 0 || CompareMem(Block + 9, kTelux, 6) != 0) {
    return FALSE;
  }
  for (UINT32 i = 15; i < 18; i++) {
    if (Block[i] < '0' || Block[i] > '9') {
      return FALSE;
    }
  }
  return TRUE;
}

// The header may run past the block's end when a profile places it there
// on purpose; only what lies inside the block is written.
VOID PutCommandFilter(const SIM_BIOS_HANDSHAKE* Handshake, UINT8* Block) {
  UINT8 header[kCommandFilterHeaderSize];
  CopyMem(header, kCommandFilter, 8);
  SimBiosPut32(header + 8, Handshake->CommandFilterLength);
  CopyMem(header + 12, Handshake->CommandFilter, SIM_BIOS_COMMAND_FILTER_SIZE);
  UINT32 offset = Handshake->CommandFilterOffset;
  UINT32 room = kBlockSize - offset;
  CopyMem(Block + offset, header, room < sizeof(header) ? room : sizeof(header));
}

VOID PutPlatformStatus(const SIM_BIOS* Bios, UINT8* Block) {
  const SIM_BIOS_HANDSHAKE* handshake = &Bios->Profile.Handshake;
  ZeroMem(Block, kBlockSize);
  Block[0] = Bios->Power.AcPresent;
  Block[1] = Bios->Power.BatteryPercent;
  Block[2] = handshake->BatteryBound;
  SimBiosPut32(Block + 3, handshake->Help1);
  SimBiosPut32(Block + 7, handshake->Help2);
  SimBiosPut16(Block + 11, Bios->Profile.Platform.VendorId);
  if (handshake->BiosCheckPresent != 0) {
    CopyMem(Block + 13, kBiosCheck, 8);
    SimBiosPut32(Block + 21, handshake->BiosCheckSize);
    Block[25] = handshake->CheckBvdt;
  }
  if (handshake->CommandFilterPresent != 0) {
    PutCommandFilter(handshake, Block);
  }
}

}  // namespace

VOID SimBiosHandleHandshake(SIM_BIOS_CALL* Call) {
  SIM_BIOS_BUFFER block = {SIM_BIOS_STAGED_EDI, kBlockSize, NULL};
  if (!SimBiosMapBuffers(Call, &block, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &block, SIM_BIOS_STAGED_IN);
  if (!IsToolInformation(block.Bytes)) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  PutPlatformStatus(Call->Bios, block.Bytes);
  SimBiosLogBuffer(Call, &block, SIM_BIOS_STAGED_OUT);
  const SIM_BIOS_HANDSHAKE* handshake = &Call->Bios->Profile.Handshake;
  SimBiosAnswerSuccess(Call, handshake->Permission);
  Call->Out->Ecx = ((UINT32)handshake->MajorVersion << 8) | handshake->MinorVersion;
}
