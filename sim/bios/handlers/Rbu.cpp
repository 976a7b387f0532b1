/*
 * Answers the 4Ch call. The handler checks the profile's query status and the mode in EDI, maps
 * the block table at ESI, and answers the ECX = 0 query at once. Otherwise it gathers the file
 * into an allocated copy, passes the copy to Answer and then frees it. Answer judges the file with
 * SimRbuParse and SimRbuChecksumsMatch. In flash mode it also writes the raw FD at the ROM base.
 */
#include "sim/bios/handlers/Rbu.h"

#include "base/BaseMemory.h"
#include "sim/bios/handlers/BlockTable.h"
#include "sim/bios/handlers/FlashHandlers.h"
#include "sim/bios/handlers/RbuFormat.h"
#include "sim/bios/handlers/Reply.h"

namespace {
const UINT32 kModeFlash = 0;
const UINT32 kModeVerify = 1;
// The file is one this BIOS takes: an RBU file whose checksums hold and
// whose raw FD covers the ROM exactly.
BOOLEAN Authentic(const SIM_BIOS* Bios, const UINT8* File, UINT32 Length, SIM_RBU_LAYOUT* Layout) {
  // Parse must succeed first, because Layout is only filled once it does; the size test then
  // rejects an FD even one byte shorter or longer than the ROM.
  return SimRbuParse(File, Length, Layout) && SimRbuChecksumsMatch(File, Length, Layout) &&
         Layout->RawLength == Bios->Flash.RomSize;
}

UINT8 Answer(SIM_BIOS_CALL* Call, UINT32 Mode, const UINT8* File, UINT32 Length) {
  SIM_BIOS* bios = Call->Bios;
  SIM_RBU_LAYOUT layout;
  const BOOLEAN authentic = Authentic(bios, File, Length, &layout);
  // Verify never writes. It returns bit 0 for an accepted file, otherwise bit 1 only when the
  // profile allows a legacy write, otherwise 0.
  if (Mode == kModeVerify) {
    if (authentic) {
      return SIM_BIOS_RBU_AUTHENTICATED;
    }
    return bios->Profile.SecureFlash.RbuLegacyWrite != 0 ? SIM_BIOS_RBU_LEGACY_WRITE : 0;
  }
  // A rejected file or a refused write returns AH 0, still with success in AL. CL is set only when
  // the write succeeds.
  if (!authentic ||
      SimBiosWriteFlashRange(bios, bios->Flash.RomBase, File + layout.RawOffset, layout.RawLength) !=
          SIM_BIOS_STATUS_SUCCESS) {
    return 0;
  }
  SimBiosAnswerCl(Call, bios->Profile.SecureFlash.RbuAction);
  return SIM_BIOS_RBU_FLASHED;
}
}  // namespace

VOID SimBiosHandleRbu(SIM_BIOS_CALL* Call) {
  const UINT8 queryStatus = Call->Bios->Profile.SecureFlash.RbuQueryStatus;
  const UINT32 mode = Call->In.Edi;
  if (queryStatus == SIM_BIOS_STATUS_NOT_SUPPORTED || (mode != kModeFlash && mode != kModeVerify)) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  SIM_BIOS_BUFFER table = {SIM_BIOS_STAGED_ESI, SIM_BIOS_BLOCK_TABLE_SIZE, NULL};
  if (!SimBiosMapBuffers(Call, &table, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &table, SIM_BIOS_STAGED_IN);
  const UINT32 length = Call->In.Ecx;
  // A zero length is only a verify query; flash mode with ECX = 0 is refused.
  if (length == 0) {
    if (mode != kModeVerify) {
      SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
      return;
    }
    // The query carries no answer bits.
    SimBiosAnswerSuccess(Call, 0);
    // SimBiosAnswerSuccess first zeroes AH, and the profile's query status is then set as the
    // status.
    SimBiosSetStatus(Call, queryStatus);
    return;
  }
  UINT8* file = SimBiosGatherBlockTable(Call, table.Bytes, length, SIM_BIOS_STATUS_NOT_SUPPORTED);
  if (file == NULL) {
    return;
  }
  const UINT8 ah = Answer(Call, mode, file, length);
  // The copy is freed only after Answer returns, because the flash write reads straight from it.
  Call->Bios->Environment.Free(Call->Bios->Environment.Context, file);
  SimBiosAnswerSuccess(Call, ah);
}
