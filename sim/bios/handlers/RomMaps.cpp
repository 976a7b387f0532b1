// 12h, the platform ROM map: protected regions (EDI) and private regions
// (ESI). 1Eh, the whole ROM map with region types (EDI). Each block is
// cleared and filled with the profile's map, as much of it as fits.
#include "base/BaseMemory.h"
#include "sim/bios/handlers/Handlers.h"
#include "sim/bios/handlers/Reply.h"

namespace {

const UINT32 kPlatformMapSize = 2048;
const UINT32 kWholeMapSize = 4096;

const UINT32 kProtectedEntrySize = 9;
const UINT32 kPrivateEntrySize = 8;
const UINT32 kWholeEntrySize = 13;

// A protection map ends at type FFh, a private map at a start address of
// 000000FFh, the whole map at type FFh with a non-zero size.
const UINT8 kProtectedEnd[kProtectedEntrySize] = {0xFF};
const UINT8 kPrivateEnd[kPrivateEntrySize] = {0xFF};
const UINT8 kWholeEnd[kWholeEntrySize] = {0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};

VOID PutProtected(const VOID* List, UINT32 Index, UINT8* At) {
  const SIM_BIOS_MAP_ENTRY* entry = SimBiosMapEntry(List, Index);
  At[0] = entry->Type;
  SimBiosPut32(At + 1, entry->Start);
  SimBiosPut32(At + 5, entry->Size);
}

VOID PutPrivate(const VOID* List, UINT32 Index, UINT8* At) {
  const SIM_BIOS_MAP_ENTRY* entry = SimBiosMapEntry(List, Index);
  SimBiosPut32(At, entry->Start);
  SimBiosPut32(At + 4, entry->Size);
}

VOID PutWhole(const VOID* List, UINT32 Index, UINT8* At) {
  PutProtected(List, Index, At);
  SimBiosPut32(At + 9, SimBiosMapEntry(List, Index)->Attributes);
}

VOID WriteMap(SIM_BIOS_CALL* Call, const SIM_BIOS_BUFFER* Buffer, const SIM_BIOS_LIST* List) {
  ZeroMem(Buffer->Bytes, Buffer->Length);
  SimBiosWriteList(List, Buffer->Bytes, Buffer->Length);
  SimBiosLogBuffer(Call, Buffer, SIM_BIOS_STAGED_OUT);
}

}  // namespace

VOID SimBiosHandlePlatformRomMap(SIM_BIOS_CALL* Call) {
  SIM_BIOS_BUFFER buffers[] = {
      {SIM_BIOS_STAGED_EDI, kPlatformMapSize, NULL},
      {SIM_BIOS_STAGED_ESI, kPlatformMapSize, NULL},
  };
  if (!SimBiosMapBuffers(Call, buffers, 2, SIM_BIOS_STATUS_UNKNOWN_ROM_MAP)) {
    return;
  }
  const SIM_BIOS_PROFILE* profile = &Call->Bios->Profile;
  SIM_BIOS_LIST protectedList =
      SimBiosMapList(&profile->ProtectedMap, kProtectedEntrySize, PutProtected, kProtectedEnd);
  SIM_BIOS_LIST privateList = SimBiosMapList(&profile->PrivateMap, kPrivateEntrySize, PutPrivate, kPrivateEnd);
  WriteMap(Call, &buffers[0], &protectedList);
  WriteMap(Call, &buffers[1], &privateList);
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}

VOID SimBiosHandleWholeRomMap(SIM_BIOS_CALL* Call) {
  SIM_BIOS_BUFFER buffer = {SIM_BIOS_STAGED_EDI, kWholeMapSize, NULL};
  if (!SimBiosMapBuffers(Call, &buffer, 1, SIM_BIOS_STATUS_NOT_SUPPORTED)) {
    return;
  }
  SIM_BIOS_LIST list = SimBiosMapList(&Call->Bios->Profile.WholeMap, kWholeEntrySize, PutWhole, kWholeEnd);
  WriteMap(Call, &buffer, &list);
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_SUCCESS);
}
