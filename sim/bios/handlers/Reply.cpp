/*
 * Shared plumbing for the handlers. They map the buffers their registers name through
 * SimBiosMapBuffers, log them with SimBiosLogBuffer, and answer through the AL, AH and CL helpers.
 * List replies go through SimBiosWriteList, which calls a Put callback for each entry;
 * SimBiosMapList adapts a profile map to it.
 */
#include "sim/bios/handlers/Reply.h"

#include "base/BaseMemory.h"

namespace {

// Any register code other than the three listed ends in SimBiosFatal.
UINT32 AddressIn(const SIM_BIOS_CALL* Call, UINT8 Register) {
  switch (Register) {
    case SIM_BIOS_STAGED_ESI:
      return Call->In.Esi;
    case SIM_BIOS_STAGED_EDI:
      return Call->In.Edi;
    case SIM_BIOS_STAGED_ECX:
      return Call->In.Ecx;
  }
  SimBiosFatal(&Call->Bios->Environment, "simbios: a handler named a buffer in no register");
}

}  // namespace

BOOLEAN SimBiosMapBuffers(SIM_BIOS_CALL* Call, SIM_BIOS_BUFFER* Buffers, UINT32 Count, UINT8 StatusOnFailure) {
  for (UINT32 i = 0; i < Count; i++) {
    SIM_BIOS_BUFFER& buffer = Buffers[i];
    // Mapping stops at the first failure, so the Bytes of later buffers stay NULL.
    buffer.Bytes = SimBiosMap(Call, AddressIn(Call, buffer.Register), buffer.Length, StatusOnFailure);
    if (buffer.Bytes == NULL) {
      return FALSE;
    }
  }
  return TRUE;
}

VOID SimBiosLogBuffer(SIM_BIOS_CALL* Call, const SIM_BIOS_BUFFER* Buffer, UINT8 Direction) {
  SimBiosLogStaged(Call, (UINT8)(Direction | Buffer->Register), Buffer->Bytes, Buffer->Length);
}

VOID SimBiosAnswerSuccess(SIM_BIOS_CALL* Call, UINT8 Ah) {
  // Keeps the upper half of EAX. Example: Ah 04h sets AX to 0400h with the success status in AL.
  Call->Out->Eax = (Call->Out->Eax & 0xFFFF0000u) | ((UINT32)Ah << 8) | SIM_BIOS_STATUS_SUCCESS;
}

VOID SimBiosAnswerCl(SIM_BIOS_CALL* Call, UINT8 Cl) { Call->Out->Ecx = (Call->Out->Ecx & ~0xFFu) | Cl; }

BOOLEAN SimBiosRefuseLacking(SIM_BIOS_CALL* Call, UINT32 Lacks, UINT32 Bit) {
  if ((Lacks & Bit) == 0) {
    return FALSE;
  }
  SimBiosSetStatus(Call, SIM_BIOS_STATUS_NOT_SUPPORTED);
  return TRUE;
}

VOID SimBiosPut16(UINT8* At, UINT16 Value) {
  At[0] = (UINT8)Value;
  At[1] = (UINT8)(Value >> 8);
}

VOID SimBiosPut32(UINT8* At, UINT32 Value) {
  SimBiosPut16(At, (UINT16)Value);
  SimBiosPut16(At + 2, (UINT16)(Value >> 16));
}

UINT16 SimBiosGet16(const UINT8* At) { return (UINT16)(At[0] | (At[1] << 8)); }

UINT32 SimBiosGet32(const UINT8* At) { return SimBiosGet16(At) | ((UINT32)SimBiosGet16(At + 2) << 16); }

VOID SimBiosPutWideText(UINT8* Field, const CHAR8* Text, UINT32 Size) {
  for (UINT32 i = 0; i < Size; i++) {
    // Exactly Size bytes of Text are read whatever its terminator; each becomes a little-endian
    // unit with a zero high byte.
    SimBiosPut16(Field + 2 * i, (UINT8)Text[i]);
  }
}

UINT32 SimBiosWriteList(const SIM_BIOS_LIST* List, UINT8* Reply, UINT32 ReplyLength) {
  // An empty list answers nothing even with an AnswerCount. Example: Count 3, AnswerCount 5, room
  // 4 writes entries 0, 1, 2, 0 and returns 4.
  UINT32 wanted = List->AnswerCount != 0 ? List->AnswerCount : List->Count;
  if (List->Count == 0) {
    wanted = 0;
  }
  UINT32 room = ReplyLength / List->EntrySize;
  UINT32 written = wanted < room ? wanted : room;
  for (UINT32 i = 0; i < written; i++) {
    List->Put(List->List, i % List->Count, Reply + i * List->EntrySize);
  }
  // The end marker is written only into a free slot, so a full reply carries none.
  if (List->End != NULL && written < room) {
    CopyMem(Reply + written * List->EntrySize, List->End, List->EntrySize);
  }
  return written;
}

SIM_BIOS_LIST SimBiosMapList(const SIM_BIOS_MAP* Map, UINT32 EntrySize, SIM_BIOS_PUT_ENTRY Put, const UINT8* End) {
  SIM_BIOS_LIST list;
  list.List = Map;
  list.Count = Map->Count;
  list.AnswerCount = Map->AnswerCount;
  list.EntrySize = EntrySize;
  list.Put = Put;
  list.End = End;
  return list;
}
