/*
 * Reads the simulated BIOS call log. It recognises served 14h and 15h block calls and the
 * start-of-write hook, pairs a write with a following read by comparing the CRCs staged for each,
 * and maps an address range onto flash erase blocks. The helpers keep no state and take log
 * entries and the flash map by reference. CountBlocks walks the log with them in log order.
 */
#include "tools/updsim/BlockCalls.h"

namespace updsim {

namespace {
constexpr UINT8 kHookPoint = 0x1F;
constexpr UINT32 kStartWriteRom = 3;

// The CRC of the data the call staged in Direction; false without any.
bool StagedCrc(const SIM_BIOS_LOG_ENTRY& Entry, UINT8 Direction, UINT32* Crc) {
  // The loop is bounded by both StagedCount and the array size. Only the SIM_BIOS_STAGED_OUT bit
  // of Which is compared with Direction, and the first match wins.
  for (UINT8 i = 0; i < Entry.StagedCount && i < SIM_BIOS_MAX_STAGED; i++) {
    if ((Entry.Staged[i].Which & SIM_BIOS_STAGED_OUT) == Direction) {
      *Crc = Entry.Staged[i].Crc32;
      return true;
    }
  }
  return false;
}
}  // namespace

// The status is the low byte of the returned EAX.
UINT8 CallStatus(const SIM_BIOS_LOG_ENTRY& Entry) { return UINT8(Entry.Out.Eax); }

bool IsBlockCall(const SIM_BIOS_LOG_ENTRY& Entry) {
  return Entry.Outcome == SIM_BIOS_SERVED &&
         (Entry.SubFunction == kReadBlockCall || Entry.SubFunction == kWriteBlockCall);
}

bool IsStartOfWrite(const SIM_BIOS_LOG_ENTRY& Entry) {
  return Entry.SubFunction == kHookPoint && Entry.In.Ecx == kStartWriteRom;
}

bool ReadsSameRange(const SIM_BIOS_LOG_ENTRY& Write, const SIM_BIOS_LOG_ENTRY& Read) {
  return Read.SubFunction == kReadBlockCall && Read.In.Edi == Write.In.Edi && Read.In.Ecx == Write.In.Ecx;
}

bool IsReadBack(const SIM_BIOS_LOG_ENTRY& Write, const SIM_BIOS_LOG_ENTRY& Read) {
  UINT32 written = 0;
  UINT32 read = 0;
  // Compares the CRC of the data staged into the write with the CRC of the data staged out of the
  // read. A call without staged data in that direction is never a read-back.
  return ReadsSameRange(Write, Read) && CallStatus(Read) == SIM_BIOS_STATUS_SUCCESS &&
         StagedCrc(Write, SIM_BIOS_STAGED_IN, &written) && StagedCrc(Read, SIM_BIOS_STAGED_OUT, &read) &&
         written == read;
}

UINTN NextBlockCall(const SIM_BIOS_LOG& Log, UINTN Index) {
  // The search starts after Index, so an entry is not its own successor.
  for (UINTN i = Index + 1; i < Log.Count; i++) {
    if (IsBlockCall(*SimBiosLogEntry(&Log, i))) {
      return i;
    }
  }
  return Log.Count;
}

// Finds the block holding Address, then steps to the block that starts where the last one ended,
// until that start reaches the range's end. For example, 0x1000 bytes at 0x1800 over 4 KiB blocks
// visits the blocks at 0x1000 and 0x2000. The walk stops early at a gap in the map or past 4 GiB.
void ForEachBlockIn(const SIM_FLASH& Flash, UINT32 Address, UINT32 Length,
                    const std::function<void(const SIM_FLASH_BLOCK&)>& Visit) {
  SIM_FLASH_BLOCK block;
  if (Length == 0 || !SimFlashFindBlock(&Flash, Address, &block)) {
    return;
  }
  const UINT64 end = UINT64(Address) + Length;
  while (true) {
    Visit(block);
    const UINT64 next = UINT64(block.Address) + block.Size;
    if (next >= end || next > 0xFFFFFFFFull || !SimFlashFindBlock(&Flash, UINT32(next), &block)) {
      return;
    }
  }
}

}  // namespace updsim
