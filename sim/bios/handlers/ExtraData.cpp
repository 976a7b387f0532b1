/*
 * Assembles one extra-data item from 41h and 42h calls. The state is idle, receiving into a buffer
 * of the announced size, or refused until the next announcement. Each announcement first resets
 * any item in progress. Blocks must arrive numbered from 0 in order; action EFh asks for more, and
 * 00h closes the item. A whole item moves its buffer into its type's slot, freeing the previous
 * one, so each type keeps only its latest item.
 */
#include "sim/bios/handlers/ExtraData.h"

#include "base/BaseMemory.h"

namespace {
const UINT8 kActionLast = 0x00;
const UINT8 kActionMore = 0xEF;

SIM_BIOS_EXTRA_DATA_STATE* State(SIM_BIOS* Bios) { return &Bios->Companions.ExtraData; }

VOID Free(SIM_BIOS* Bios, UINT8** Bytes) {
  if (*Bytes != NULL) {
    Bios->Environment.Free(Bios->Environment.Context, *Bytes);
    *Bytes = NULL;
  }
}

// Drops any partial buffer and counters. Phase picks idle or refused; refused keeps
// SimBiosTakesExtraDataBlock TRUE, so later 42h blocks still come here and are refused.
VOID GiveUp(SIM_BIOS* Bios, UINT8 Phase) {
  SIM_BIOS_EXTRA_DATA_STATE* state = State(Bios);
  Free(Bios, &state->Buffer);
  state->Phase = Phase;
  state->Announced = 0;
  state->Received = 0;
  state->NextBlock = 0;
}

UINT8 Refuse(SIM_BIOS* Bios) {
  GiveUp(Bios, SIM_BIOS_EXTRA_DATA_REFUSED);
  return SIM_BIOS_STATUS_WRITE_FAILED;
}

// The whole item replaces the one its type had.
VOID Keep(SIM_BIOS* Bios) {
  SIM_BIOS_EXTRA_DATA_STATE* state = State(Bios);
  // Type was range-checked when announced, so the index stays within the item array.
  SIM_BIOS_EXTRA_DATA_ITEM* item = &state->Items[state->Type - SIM_BIOS_EXTRA_DATA_FIRST_TYPE];
  Free(Bios, &item->Bytes);
  item->Bytes = state->Buffer;
  item->Length = state->Received;
  item->Writes++;
  // Cleared before GiveUp so the kept bytes are not freed with the state.
  state->Buffer = NULL;
  GiveUp(Bios, SIM_BIOS_EXTRA_DATA_IDLE);
}
}  // namespace

UINT8 SimBiosAnnounceExtraData(SIM_BIOS* Bios, UINT8 Type, UINT32 Size) {
  // The reset comes before validation, so a bad announcement also discards an item in progress.
  GiveUp(Bios, SIM_BIOS_EXTRA_DATA_IDLE);
  if (Type < SIM_BIOS_EXTRA_DATA_FIRST_TYPE || Type > SIM_BIOS_EXTRA_DATA_LAST_TYPE ||
      Size > SIM_BIOS_EXTRA_DATA_MAX_LENGTH) {
    return SIM_BIOS_STATUS_BUFFER_TOO_SMALL;
  }
  // An empty item has nothing to receive.
  if (Size == 0) {
    // Size 0 leaves the phase idle: SimBiosTakesExtraDataBlock is FALSE and no item is stored.
    return SIM_BIOS_STATUS_SUCCESS;
  }
  SIM_BIOS_EXTRA_DATA_STATE* state = State(Bios);
  state->Buffer = (UINT8*)Bios->Environment.Allocate(Bios->Environment.Context, Size);
  if (state->Buffer == NULL) {
    return SIM_BIOS_STATUS_BUFFER_TOO_SMALL;
  }
  state->Phase = SIM_BIOS_EXTRA_DATA_RECEIVING;
  state->Type = Type;
  state->Announced = Size;
  return SIM_BIOS_STATUS_SUCCESS;
}

VOID SimBiosEndExtraData(SIM_BIOS* Bios) { GiveUp(Bios, SIM_BIOS_EXTRA_DATA_IDLE); }

BOOLEAN SimBiosTakesExtraDataBlock(const SIM_BIOS* Bios) {
  return Bios->Companions.ExtraData.Phase != SIM_BIOS_EXTRA_DATA_IDLE;
}

UINT8 SimBiosTakeExtraDataBlock(SIM_BIOS* Bios, UINT8 Action, UINT8 Block, const UINT8* Data, UINT32 Length) {
  SIM_BIOS_EXTRA_DATA_STATE* state = State(Bios);
  if (state->Phase != SIM_BIOS_EXTRA_DATA_RECEIVING || Block != state->NextBlock ||
      (Action != kActionMore && Action != kActionLast) || Length > state->Announced - state->Received) {
    return Refuse(Bios);
  }
  CopyMem(state->Buffer + state->Received, Data, Length);
  state->Received += Length;
  state->NextBlock++;
  if (Action == kActionMore) {
    return SIM_BIOS_STATUS_SUCCESS;
  }
  // A closing block that leaves bytes missing refuses the item: 100 announced, then blocks of 60
  // and 30 ending with action 00h.
  if (state->Received != state->Announced) {
    return Refuse(Bios);
  }
  Keep(Bios);
  return SIM_BIOS_STATUS_SUCCESS;
}

const UINT8* SimBiosExtraDataItem(const SIM_BIOS* Bios, UINT8 Type, UINT32* Length) {
  *Length = 0;
  if (Type < SIM_BIOS_EXTRA_DATA_FIRST_TYPE || Type > SIM_BIOS_EXTRA_DATA_LAST_TYPE) {
    return NULL;
  }
  const SIM_BIOS_EXTRA_DATA_ITEM* item = &Bios->Companions.ExtraData.Items[Type - SIM_BIOS_EXTRA_DATA_FIRST_TYPE];
  *Length = item->Length;
  return item->Bytes;
}
