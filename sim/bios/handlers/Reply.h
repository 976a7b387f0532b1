// What the handlers share: reaching the buffers a call's registers name,
// logging them, little-endian fields, and writing lists of entries into a
// reply block without passing its end.
#pragma once
#include "sim/bios/SimBios.h"

struct SIM_BIOS_BUFFER {
  UINT8 Register;  // SIM_BIOS_STAGED_ESI, _EDI or _ECX: which one holds the address
  UINT32 Length;   // as the register table fixes it
  UINT8* Bytes;    // set by SimBiosMapBuffers
};

// Maps every buffer, all before any is touched. FALSE after answering
// StatusOnFailure; the handler then returns without writing.
BOOLEAN SimBiosMapBuffers(SIM_BIOS_CALL* Call, SIM_BIOS_BUFFER* Buffers, UINT32 Count, UINT8 StatusOnFailure);
// Direction: SIM_BIOS_STAGED_IN for a request, _OUT for an answer.
VOID SimBiosLogBuffer(SIM_BIOS_CALL* Call, const SIM_BIOS_BUFFER* Buffer, UINT8 Direction);

// Success in AL, and the byte a sub-function answers in AH.
VOID SimBiosAnswerSuccess(SIM_BIOS_CALL* Call, UINT8 Ah);
// The byte a sub-function answers in CL; the rest of ECX as it came.
VOID SimBiosAnswerCl(SIM_BIOS_CALL* Call, UINT8 Cl);
// TRUE after answering SIM_BIOS_STATUS_NOT_SUPPORTED when the profile's
// Lacks bits hold Bit: the BIOS has no such sub-function.
BOOLEAN SimBiosRefuseLacking(SIM_BIOS_CALL* Call, UINT32 Lacks, UINT32 Bit);

VOID SimBiosPut16(UINT8* At, UINT16 Value);
VOID SimBiosPut32(UINT8* At, UINT32 Value);
UINT16 SimBiosGet16(const UINT8* At);
UINT32 SimBiosGet32(const UINT8* At);
// Text is Size ASCII characters, zero-padded; Field takes 2 * Size bytes.
VOID SimBiosPutWideText(UINT8* Field, const CHAR8* Text, UINT32 Size);

// A list the BIOS reports as fixed-size entries.
typedef VOID (*SIM_BIOS_PUT_ENTRY)(const VOID* List, UINT32 Index, UINT8* At);
struct SIM_BIOS_LIST {
  const VOID* List;
  UINT32 Count;
  UINT32 AnswerCount;  // entries to answer, repeating the list; 0 = Count
  UINT32 EntrySize;
  SIM_BIOS_PUT_ENTRY Put;
  const UINT8* End;  // EntrySize bytes that end the list, or NULL
};

// Writes the list's answer into Reply, as many entries as fit, then its
// end marker if that still fits. Returns the entries written.
UINT32 SimBiosWriteList(const SIM_BIOS_LIST* List, UINT8* Reply, UINT32 ReplyLength);

// A profile map as a list: its entries, its answer count and how one
// entry is laid out.
SIM_BIOS_LIST SimBiosMapList(const SIM_BIOS_MAP* Map, UINT32 EntrySize, SIM_BIOS_PUT_ENTRY Put, const UINT8* End);
// For SIM_BIOS_PUT_ENTRY functions of a map list.
inline const SIM_BIOS_MAP_ENTRY* SimBiosMapEntry(const VOID* List, UINT32 Index) {
  return &((const SIM_BIOS_MAP*)List)->Entries[Index];
}
