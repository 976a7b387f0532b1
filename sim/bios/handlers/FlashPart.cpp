// 13h: flash-part information (EDI) and the erase-block map (ESI), from
// the flash model's block runs. A run is reported as entries of at most
// BlocksPerEntry blocks each: block size in 256-byte units, then how many
// blocks of that size follow, two 16-bit words.
#include "base/BaseMemory.h"
#include "sim/bios/handlers/Handlers.h"
#include "sim/bios/handlers/Reply.h"

namespace {

const UINT32 kBufferSize = 65536;
const UINT32 kMapEntrySize = 4;
const UINT32 kVendorSize = 31;
const UINT8 kMapEnd[kMapEntrySize] = {0xFF, 0xFF, 0, 0};
const UINT8 kSizeIndexSpecified = 0xFF;
const UINT32 kSmallestIndexedRom = 0x10000;
const UINT8 kLargestSizeIndex = 8;

UINT32 BlocksPerEntry(const SIM_BIOS_PROFILE* Profile) {
  return Profile->FlashPart.BlocksPerEntry != 0 ? Profile->FlashPart.BlocksPerEntry : 0xFFFF;
}

UINT32 EntriesOfRun(const SIM_BIOS_BLOCK_RUN* Run, UINT32 PerEntry) { return (Run->Count + PerEntry - 1) / PerEntry; }

VOID PutBlockEntry(const VOID* List, UINT32 Index, UINT8* At) {
  const SIM_BIOS_PROFILE* profile = (const SIM_BIOS_PROFILE*)List;
  const UINT32 perEntry = BlocksPerEntry(profile);
  for (UINT32 i = 0; i < profile->BlockRunCount; i++) {
    const SIM_BIOS_BLOCK_RUN* run = &profile->BlockRuns[i];
    UINT32 entries = EntriesOfRun(run, perEntry);
    if (Index < entries) {
      UINT32 rest = run->Count - Index * perEntry;
      SimBiosPut16(At, (UINT16)(run->BlockSize / 256));
      SimBiosPut16(At + 2, (UINT16)(rest < perEntry ? rest : perEntry));
      return;
    }
    Index -= entries;
  }
}

SIM_BIOS_LIST BlockMapList(const SIM_BIOS_PROFILE* Profile) {
  SIM_BIOS_LIST list;
  list.List = Profile;
  list.Count = 0;
  for (UINT32 i = 0; i < Profile->BlockRunCount; i++) {
    list.Count += EntriesOfRun(&Profile->BlockRuns[i], BlocksPerEntry(Profile));
  }
  list.AnswerCount = Profile->FlashPart.AnswerCount;
  list.EntrySize = kMapEntrySize;
  list.Put = PutBlockEntry;
  list.End = kMapEnd;
  return list;
}

// 64 KiB shifted left by the index, for indexes 0 to 8; any other size
// is given by the size-specified field under index FFh.
UINT8 SizeIndexOf(UINT32 RomSize) {
  for (UINT8 index = 0; index <= kLargestSizeIndex; index++) {
    if ((kSmallestIndexedRom << index) == RomSize) {
      return index;
    }
  }
  return kSizeIndexSpecified;
}

VOID PutInformation(const SIM_BIOS_PROFILE* Profile, UINT8* At) {
  const SIM_BIOS_FLASH_PART* part = &Profile->FlashPart;
  At[0] = part->SizeIndexSet != 0 ? part->SizeIndex : SizeIndexOf(Profile->RomSize);
  CopyMem(At + 1, part->Vendor, kVendorSize);
  CopyMem(At + 32, part->PartType, SIM_BIOS_FLASH_TEXT_SIZE);
  SimBiosPut32(At + 64, part->DeviceId);
  SimBiosPut32(At + 68, part->SizeSpecifiedSet != 0 ? part->SizeSpecified : Profile->RomSize);
}

}  // namespace

VOID SimBiosHandleFlashPart(SIM_BIOS_CALL* Call) {
  if ((UINT8)Call->In.Ecx != 0) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
    return;
  }
  SIM_BIOS_BUFFER buffers[] = {
      {SIM_BIOS_STAGED_EDI, kBufferSize, NULL},
      {SIM_BIOS_STAGED_ESI, kBufferSize, NULL},
  };
  if (!SimBiosMapBuffers(Call, buffers, 2, SIM_BIOS_STATUS_UNKNOWN_FLASH_PART)) {
    return;
  }
  const SIM_BIOS_PROFILE* profile = &Call->Bios->Profile;
  ZeroMem(buffers[0].Bytes, kBufferSize);
  PutInformation(profile, buffers[0].Bytes);
  ZeroMem(buffers[1].Bytes, kBufferSize);
  SIM_BIOS_LIST map = BlockMapList(profile);
  SimBiosWriteList(&map, buffers[1].Bytes, kBufferSize);
  SimBiosLogBuffer(Call, &buffers[0], SIM_BIOS_STAGED_OUT);
  SimBiosLogBuffer(Call, &buffers[1], SIM_BIOS_STAGED_OUT);
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}
