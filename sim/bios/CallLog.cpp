#include "sim/bios/CallLog.h"

#include "base/BaseMemory.h"
#include "base/Crc32.h"

namespace {

// Makes room for Needed elements, doubling, keeping the Used ones.
VOID Reserve(SIM_BIOS_LOG* Log, VOID** Buffer, UINTN* Capacity, UINTN ElementSize, UINTN Used, UINTN Needed) {
  if (Needed <= *Capacity) {
    return;
  }
  UINTN capacity = *Capacity == 0 ? 64 : *Capacity;
  while (capacity < Needed) {
    if (capacity > ((UINTN)-1) / 2 / ElementSize) {
      SimBiosFatal(Log->Environment, "simbios: call log too large");
    }
    capacity *= 2;
  }
  const SIM_BIOS_ENVIRONMENT* env = Log->Environment;
  VOID* grown = env->Allocate(env->Context, capacity * ElementSize);
  if (grown == NULL) {
    SimBiosFatal(env, "simbios: out of memory for the call log");
  }
  if (*Buffer != NULL) {
    CopyMem(grown, *Buffer, Used * ElementSize);
    env->Free(env->Context, *Buffer);
  }
  *Buffer = grown;
  *Capacity = capacity;
}

UINT32 KeptSoFar(const SIM_BIOS_LOG_ENTRY* Entry) {
  UINT32 kept = 0;
  for (UINT32 i = 0; i < Entry->StagedCount; i++) {
    kept += Entry->Staged[i].KeptLength;
  }
  return kept;
}

}  // namespace

VOID SimBiosLogInit(SIM_BIOS_LOG* Log, const SIM_BIOS_ENVIRONMENT* Environment) {
  ZeroMem(Log, sizeof(*Log));
  Log->Environment = Environment;
}

VOID SimBiosLogRelease(SIM_BIOS_LOG* Log) {
  const SIM_BIOS_ENVIRONMENT* env = Log->Environment;
  if (Log->Entries != NULL) {
    env->Free(env->Context, Log->Entries);
  }
  if (Log->Bytes != NULL) {
    env->Free(env->Context, Log->Bytes);
  }
  SimBiosLogInit(Log, env);
}

VOID SimBiosLogClear(SIM_BIOS_LOG* Log) {
  Log->Count = 0;
  Log->BytesUsed = 0;
  Log->Refused = 0;
  ZeroMem(Log->Calls, sizeof(Log->Calls));
}

VOID SimBiosLogSetKeepLimit(SIM_BIOS_LOG* Log, UINT32 BytesPerCall) { Log->KeepBytesPerCall = BytesPerCall; }

VOID SimBiosLogSetStagedCrc(SIM_BIOS_LOG* Log, BOOLEAN On) { Log->NoStagedCrc = On ? FALSE : TRUE; }

UINTN SimBiosLogAppend(SIM_BIOS_LOG* Log, UINT8 SubFunction, UINT8 Outcome, UINT32 Ordinal,
                       const HW_SMI_REGISTERS* In) {
  Reserve(Log, (VOID**)&Log->Entries, &Log->Capacity, sizeof(SIM_BIOS_LOG_ENTRY), Log->Count, Log->Count + 1);
  SIM_BIOS_LOG_ENTRY* entry = &Log->Entries[Log->Count];
  ZeroMem(entry, sizeof(*entry));
  entry->SubFunction = SubFunction;
  entry->Outcome = Outcome;
  entry->Ordinal = Ordinal;
  entry->In = *In;
  entry->Out = *In;
  return Log->Count++;
}

namespace {

VOID AddStaged(SIM_BIOS_LOG* Log, UINTN Index, UINT8 Which, const VOID* Data, UINT32 Length, BOOLEAN Whole) {
  if (Index >= Log->Count) {
    SimBiosFatal(Log->Environment, "simbios: staged data for a call that is not in the log");
  }
  if (Log->Entries[Index].StagedCount == SIM_BIOS_MAX_STAGED) {
    SimBiosFatal(Log->Environment, "simbios: a handler declared more than 4 staged buffers");
  }
  UINT32 keep = Length;
  if (!Whole) {
    UINT32 kept = KeptSoFar(&Log->Entries[Index]);
    UINT32 room = kept < Log->KeepBytesPerCall ? Log->KeepBytesPerCall - kept : 0;
    keep = Length < room ? Length : room;
  }
  Reserve(Log, (VOID**)&Log->Bytes, &Log->BytesCapacity, 1, Log->BytesUsed, Log->BytesUsed + keep);
  SIM_BIOS_LOG_ENTRY* entry = &Log->Entries[Index];
  SIM_BIOS_STAGED* staged = &entry->Staged[entry->StagedCount++];
  staged->Which = Which;
  staged->Length = Length;
  staged->Crc32 = Whole || !Log->NoStagedCrc ? CalculateCrc32(Data, Length) : 0;
  staged->KeptLength = keep;
  staged->KeptOffset = Log->BytesUsed;
  CopyMem(Log->Bytes + Log->BytesUsed, Data, keep);
  Log->BytesUsed += keep;
}

}  // namespace

VOID SimBiosLogAddStaged(SIM_BIOS_LOG* Log, UINTN Index, UINT8 Which, const VOID* Data, UINT32 Length) {
  AddStaged(Log, Index, Which, Data, Length, FALSE);
}

VOID SimBiosLogAddRecord(SIM_BIOS_LOG* Log, UINTN Index, UINT8 Which, const VOID* Data, UINT32 Length) {
  AddStaged(Log, Index, Which, Data, Length, TRUE);
}

const SIM_BIOS_LOG_ENTRY* SimBiosLogEntry(const SIM_BIOS_LOG* Log, UINTN Index) {
  return Index < Log->Count ? &Log->Entries[Index] : NULL;
}

const UINT8* SimBiosLogStagedBytes(const SIM_BIOS_LOG* Log, const SIM_BIOS_STAGED* Staged) {
  return Log->Bytes + Staged->KeptOffset;
}
