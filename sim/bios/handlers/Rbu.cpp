#include "sim/bios/handlers/Rbu.h"

#include "base/BaseMemory.h"
#include "sim/bios/handlers/FlashHandlers.h"
#include "sim/bios/handlers/RbuFormat.h"
#include "sim/bios/handlers/Reply.h"

namespace {
const UINT32 kModeFlash = 0;
const UINT32 kModeVerify = 1;
const UINT32 kEntries = 8;
const UINT32 kEntrySize = 16;

UINT64 Get64(const UINT8* At) { return SimBiosGet32(At) | ((UINT64)SimBiosGet32(At + 4) << 32); }

// The file the table describes, copied into one buffer of Length bytes
// (released by the caller through the environment), or NULL after
// answering EFh.
UINT8* GatherFile(SIM_BIOS_CALL* Call, const UINT8* Table, UINT32 Length) {
  const UINT32 count = SimBiosGet32(Table);
  if (count == 0 || count > SIM_BIOS_RBU_MAX_BLOCKS || SimBiosGet32(Table + 4) != 0) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return NULL;
  }
  UINT64 total = 0;
  for (UINT32 i = 0; i < count; i++) {
    const UINT8* entry = Table + kEntries + i * kEntrySize;
    total += Get64(entry);
    if (Get64(entry + 8) > 0xFFFFFFFFull || total > Length) {
      SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
      return NULL;
    }
  }
  if (total != Length) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return NULL;
  }
  const SIM_BIOS_ENVIRONMENT* env = &Call->Bios->Environment;
  UINT8* file = (UINT8*)env->Allocate(env->Context, Length);
  if (file == NULL) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return NULL;
  }
  UINT32 offset = 0;
  for (UINT32 i = 0; i < count; i++) {
    const UINT8* entry = Table + kEntries + i * kEntrySize;
    const UINT32 length = (UINT32)Get64(entry);
    const UINT8* block = SimBiosMap(Call, (UINT32)Get64(entry + 8), length, SIM_BIOS_STATUS_NOT_SUPPORTED);
    if (block == NULL) {
      env->Free(env->Context, file);
      return NULL;
    }
    CopyMem(file + offset, block, length);
    offset += length;
  }
  return file;
}

// The file is one this BIOS takes: an RBU file whose checksums hold and
// whose raw FD covers the ROM exactly.
BOOLEAN Authentic(const SIM_BIOS* Bios, const UINT8* File, UINT32 Length, SIM_RBU_LAYOUT* Layout) {
  return SimRbuParse(File, Length, Layout) && SimRbuChecksumsMatch(File, Length, Layout) &&
         Layout->RawLength == Bios->Flash.RomSize;
}

UINT8 Answer(SIM_BIOS_CALL* Call, UINT32 Mode, const UINT8* File, UINT32 Length) {
  SIM_BIOS* bios = Call->Bios;
  SIM_RBU_LAYOUT layout;
  const BOOLEAN authentic = Authentic(bios, File, Length, &layout);
  if (Mode == kModeVerify) {
    if (authentic) {
      return SIM_BIOS_RBU_AUTHENTICATED;
    }
    return bios->Profile.SecureFlash.RbuLegacyWrite != 0 ? SIM_BIOS_RBU_LEGACY_WRITE : 0;
  }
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
  SIM_BIOS_BUFFER table = {SIM_BIOS_STAGED_ESI, SIM_BIOS_RBU_TABLE_SIZE, NULL};
  if (!SimBiosMapBuffers(Call, &table, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SimBiosLogBuffer(Call, &table, SIM_BIOS_STAGED_IN);
  const UINT32 length = Call->In.Ecx;
  if (length == 0) {
    if (mode != kModeVerify) {
      SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
      return;
    }
    // The query carries no answer bits.
    SimBiosAnswerSuccess(Call, 0);
    SimBiosSetStatus(Call, queryStatus);
    return;
  }
  UINT8* file = GatherFile(Call, table.Bytes, length);
  if (file == NULL) {
    return;
  }
  const UINT8 ah = Answer(Call, mode, file, length);
  Call->Bios->Environment.Free(Call->Bios->Environment.Context, file);
  SimBiosAnswerSuccess(Call, ah);
}
