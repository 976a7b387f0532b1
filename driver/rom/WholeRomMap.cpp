/*
 * Fetches the BIOS's whole-region map through TELUX subfunction 1Eh once per run, parses its raw
 * records into gWholeRomMap and serves every later caller from that cache. SMI_GetWholeRomMap is
 * the entry point: its first call runs FuncGetWholeRomMap (allocate the answer buffer, Telux_1Eh,
 * ParseWholeRomMap, copy out), and later calls only copy the cached entries and return the first
 * result. Each parsed entry keeps its absolute start and inclusive end plus an offset from the ROM
 * base, which RebaseWholeRomMap recomputes once the base is known. GetWholeRomMapEntries hands out
 * a pool copy of the raw records, and ShowWholeRegionMap prints the cached table to the console.
 */
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "driver/core/Debug.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RegionNames.h"
#include "driver/rom/RomMaps.h"
#include "driver/smi/Transport.h"

// Shared by every function below: the parsed Entries, the Raw records, Count, and the Asked/Result
// pair that limits the 1Eh query to one per run.
WHOLE_ROM_MAP_STATE gWholeRomMap;

namespace {
#define WHOLE_TABLE_HEADER                                                                 \
  u"                Whole Region MAP\r\n"                                                  \
  u" Type | Start Addr |  End Addr  |    Size    |   Offset   |Attrib| Description \r\n" \
  u"------+------------+------------+------------+------------+------+-------------\r\n"
#define WHOLE_TABLE_ROW u"  %02xh | 0x%08x | 0x%08x | 0x%08x | 0x%08x |   %x  |%13s\r\n"

// The BIOS is triggered with the address of the first stage buffer, the one Telux_1Eh fills in.
UINT32 Trigger1Eh(TELUX_CALL* Call) { return TeluxTrigger_1Eh(Call->StageAddress[0]); }

VOID ShowWholeRow(ROM_MAP_OUTPUT Output, const WHOLE_MAP_ENTRY* Entry) {
  PrintRomMapLine(Output, WHOLE_TABLE_ROW, (UINT32)Entry->Type, Entry->Start, Entry->End, Entry->Size,
                  Entry->Offset, Entry->Attributes, GetWholeMapTypeName(Entry->Type));
}

// Either pointer may be NULL. Entries must have room for gWholeRomMap.Count entries, because
// exactly that many are copied.
VOID GiveWholeMap(WHOLE_MAP_ENTRY* Entries, UINT8* Count) {
  if (Entries != NULL) {
    CopyMem(Entries, gWholeRomMap.Entries, gWholeRomMap.Count * sizeof(WHOLE_MAP_ENTRY));
  }
  if (Count != NULL) {
    *Count = gWholeRomMap.Count;
  }
}
}  // namespace

BOOLEAN Telux_1Eh(const TELUX_1EH_REQUEST* Request, TELUX_1EH_RESULT* Result) {
  TELUX_CALL call = {};
  call.Name = u"Telux_1Eh";
  call.SubFunction = 0x1E;
  call.Flags = TELUX_CALL_COPY_ON_SUCCESS;
  if (Request == NULL || Result == NULL) {
    // The standard call reports the missing buffer.
    call.Stage[0] = {NULL, WHOLE_MAP_ANSWER_SIZE, WHOLE_MAP_ANSWER_SIZE, NULL, 0};
  } else {
    // The caller's buffer and length take the place of the fixed WHOLE_MAP_ANSWER_SIZE used in the
    // missing-buffer case.
    call.Stage[0] = {NULL, 0, Request->Length, Request->Buffer, Request->Length};
  }
  call.Trigger = Trigger1Eh;
  BOOLEAN ok = TeluxStandardCall(&call);
  if (Result != NULL) {
    Result->Status = call.Status;
    // The result points back at the request's buffer, or is NULL when there was no request, so
    // callers read the answer from their own memory.
    Result->Buffer = Request != NULL ? Request->Buffer : NULL;
  }
  return ok;
}

// Walks the answer as fixed-size raw records. It stops at the end of the buffer, at
// WHOLE_MAP_MAX_ENTRIES kept entries, or at a WHOLE_MAP_END record. Zero-size records are passed
// over without being counted.
VOID ParseWholeRomMap(const UINT8* Answer, UINT32 Length) {
  DebugMessage(4, u"Structure size: %d\r\n", (UINT32)sizeof(WHOLE_MAP_RAW_ENTRY));
  PrintRomMapLine(RomMapInDebugLog, WHOLE_TABLE_HEADER);
  UINT32 romBase = GetRomBase();
  UINT8 count = 0;
  UINT32 offset = 0;
  while (TRUE) {
    // A partial record at the tail is never read; parsing ends instead.
    if (offset + sizeof(WHOLE_MAP_RAW_ENTRY) > Length) {
      DebugMessage(4, u"End of Buffer\r\n");
      break;
    }
    if (count == WHOLE_MAP_MAX_ENTRIES) {
      break;
    }
    WHOLE_MAP_RAW_ENTRY raw;
    CopyMem(&raw, Answer + offset, sizeof(raw));
    offset += sizeof(raw);
    // Size is tested before Type, so an end marker with size zero is skipped rather than stopping
    // the walk. Because FuncGetWholeRomMap zeroes its buffer, the unused tail also reads as
    // zero-size records.
    if (raw.Size == 0) {
      continue;
    }
    if (raw.Type == WHOLE_MAP_END) {
      break;
    }
    WHOLE_MAP_ENTRY* entry = &gWholeRomMap.Entries[count++];
    entry->Type = raw.Type;
    // The offset uses the ROM base known at parse time; RebaseWholeRomMap redoes it later.
    entry->Offset = raw.Start - romBase;
    entry->Size = raw.Size;
    entry->Start = raw.Start;
    // End is inclusive: Start 0xFF800000 with Size 0x10000 gives End 0xFF80FFFF.
    entry->End = raw.Start + raw.Size - 1;
    entry->Attributes = raw.Attributes;
    ShowWholeRow(RomMapInDebugLog, entry);
  }
  gWholeRomMap.Count = count;
  // Entries skipped for their zero size are part of the raw copy.
  CopyMem(gWholeRomMap.Raw, Answer, count * sizeof(WHOLE_MAP_RAW_ENTRY));
}

// On any failure gWholeRomMap and the caller's outputs are left untouched and FALSE is returned.
BOOLEAN FuncGetWholeRomMap(WHOLE_MAP_ENTRY* Entries, UINT8* Count) {
  TraceEnter(u"FuncGetWholeRomMap");
  UINT8* buffer = (UINT8*)AllocateZeroPool(WHOLE_MAP_ANSWER_SIZE);
  if (buffer == NULL) {
    TraceExit(u"FuncGetWholeRomMap", u"Allocate memory failed");
    return FALSE;
  }
  TELUX_1EH_REQUEST request = {buffer, WHOLE_MAP_ANSWER_SIZE};
  TELUX_1EH_RESULT result = {};
  if (!Telux_1Eh(&request, &result)) {
    FreePool(buffer);
    TraceExit(u"FuncGetWholeRomMap", u"TELUX fail");
    return FALSE;
  }
  // The whole buffer is parsed whatever the BIOS wrote, and the zeroed remainder is skipped as
  // zero-size records.
  ParseWholeRomMap(buffer, WHOLE_MAP_ANSWER_SIZE);
  GiveWholeMap(Entries, Count);
  FreePool(buffer);
  TraceExit(u"FuncGetWholeRomMap", NULL);
  return TRUE;
}

// Returns the result of the first query, even if that query failed, together with whatever entries
// the cache holds.
BOOLEAN DataGetWholeRomMap(WHOLE_MAP_ENTRY* Entries, UINT8* Count) {
  GiveWholeMap(Entries, Count);
  return gWholeRomMap.Result;
}

BOOLEAN SMI_GetWholeRomMap(WHOLE_MAP_ENTRY* Entries, UINT8* Count) {
  if (gWholeRomMap.Asked) {
    return DataGetWholeRomMap(Entries, Count);
  }
  // Asked is set before the query, so a failing query is not retried later in the run.
  gWholeRomMap.Asked = TRUE;
  gWholeRomMap.Result = FuncGetWholeRomMap(Entries, Count);
  return gWholeRomMap.Result;
}

// Returns the raw table's byte length. The caller owns *Copy, which is NULL when there are no
// entries.
UINT32 GetWholeRomMapEntries(UINT8* Count, WHOLE_MAP_RAW_ENTRY** Copy) {
  if (Count != NULL) {
    *Count = gWholeRomMap.Count;
  }
  UINT32 length = gWholeRomMap.Count * (UINT32)sizeof(WHOLE_MAP_RAW_ENTRY);
  if (Copy != NULL) {
    *Copy = length == 0 ? NULL : (WHOLE_MAP_RAW_ENTRY*)AllocateCopyPool(length, gWholeRomMap.Raw);
  }
  return length;
}

VOID ShowWholeRegionMap() {
  PrintRomMapLine(RomMapOnConsole, WHOLE_TABLE_HEADER);
  for (UINT32 i = 0; i < gWholeRomMap.Count; i++) {
    ShowWholeRow(RomMapOnConsole, &gWholeRomMap.Entries[i]);
  }
}

// The whole map arrives before the flash part's geometry is known; its
// offsets are taken again once the ROM base is.
VOID RebaseWholeRomMap(UINT32 RomBase) {
  // Start stays absolute, so only the offsets change; calling this twice with the same base gives
  // the same result.
  for (UINT32 i = 0; i < gWholeRomMap.Count; i++) {
    gWholeRomMap.Entries[i].Offset = gWholeRomMap.Entries[i].Start - RomBase;
  }
}
