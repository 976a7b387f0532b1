// 15h: erase and program the blocks a range touches, all or nothing.
#include "base/BaseMemory.h"
#include "sim/bios/handlers/FlashHandlers.h"
#include "sim/bios/handlers/Reply.h"
#include "sim/bios/handlers/SecureCapsule.h"

namespace {

// The first and last erase blocks of a range inside the ROM.
BOOLEAN FindBlocks(const SIM_FLASH* Flash, UINT32 Address, UINT32 Length, SIM_FLASH_BLOCK* First,
                   SIM_FLASH_BLOCK* Last) {
  if (Length == 0 || (UINT64)Address + Length > 0x100000000ull) {
    return FALSE;
  }
  return SimFlashFindBlock(Flash, Address, First) && SimFlashFindBlock(Flash, Address + (Length - 1), Last);
}

// One block, erased and programmed with Block's bytes where the range
// covers them and its old bytes elsewhere (Scratch holds a block). A
// power cut here leaves the block torn and the write unanswered.
UINT8 RewriteBlock(SIM_BIOS* Bios, const SIM_FLASH_BLOCK* Block, UINT32 Address, const UINT8* Data, UINT32 Length,
                   UINT8* Scratch) {
  SIM_FLASH* flash = &Bios->Flash;
  UINT64 first = Block->Address > Address ? Block->Address : Address;
  UINT64 end = (UINT64)Block->Address + Block->Size;
  if ((UINT64)Address + Length < end) {
    end = (UINT64)Address + Length;
  }
  CopyMem(Scratch, flash->Rom + (Block->Address - flash->RomBase), Block->Size);
  CopyMem(Scratch + (first - Block->Address), Data + (first - Address), (UINTN)(end - first));
  if (SimBiosPowerCutTears(Bios, Block, Scratch)) {
    return SIM_BIOS_STATUS_NOT_SUPPORTED;
  }
  if (SimFlashErase(flash, Block->Address) != SIM_FLASH_OK) {
    return SIM_BIOS_STATUS_ERASE_FAILED;
  }
  if (SimFlashProgram(flash, Block->Address, Scratch, Block->Size) != SIM_FLASH_OK) {
    return SIM_BIOS_STATUS_WRITE_FAILED;
  }
  return SIM_BIOS_STATUS_SUCCESS;
}

}  // namespace

UINT8 SimBiosWriteFlashRange(SIM_BIOS* Bios, UINT32 Address, const UINT8* Data, UINT32 Length) {
  SIM_FLASH* flash = &Bios->Flash;
  SIM_FLASH_BLOCK first;
  SIM_FLASH_BLOCK last;
  if (!FindBlocks(flash, Address, Length, &first, &last) ||
      SimFlashIsLocked(flash, first.Address, (UINT32)((UINT64)last.Address + last.Size - first.Address))) {
    return SIM_BIOS_STATUS_WRITE_FAILED;
  }
  UINT8 status = SIM_BIOS_STATUS_SUCCESS;
  SIM_FLASH_BLOCK block = first;
  while (status == SIM_BIOS_STATUS_SUCCESS) {
    UINT8* scratch = (UINT8*)Bios->Environment.Allocate(Bios->Environment.Context, block.Size);
    if (scratch == NULL) {
      return SIM_BIOS_STATUS_WRITE_FAILED;
    }
    status = RewriteBlock(Bios, &block, Address, Data, Length, scratch);
    Bios->Environment.Free(Bios->Environment.Context, scratch);
    if (block.Index == last.Index) {
      break;
    }
    SimFlashFindBlock(flash, block.Address + block.Size, &block);
  }
  return status;
}

VOID SimBiosHandleWriteRom(SIM_BIOS_CALL* Call) {
  UINT8 fault = 0;
  if (SimBiosCheckFault(Call, &fault)) {
    SimBiosSetStatus(Call, fault);
    return;
  }
  // A secure platform takes no block from the tool; it writes the flash
  // itself while it applies an accepted capsule.
  if (SimBiosIsSecurePlatform(Call->Bios) && Call->Bios->Companions.Secure.CapsulePhase == 0) {
    SimBiosSetStatus(Call, SIM_BIOS_STATUS_ACCESS_PROHIBITED);
    return;
  }
  SIM_BIOS_BUFFER data = {SIM_BIOS_STAGED_ESI, Call->In.Ecx, NULL};
  if (!SimBiosMapBuffers(Call, &data, 1, SIM_BIOS_STATUS_WRITE_FAILED)) {
    return;
  }
  SimBiosLogBuffer(Call, &data, SIM_BIOS_STAGED_IN);
  SimBiosSetStatus(Call, SimBiosWriteFlashRange(Call->Bios, Call->In.Edi, data.Bytes, data.Length));
}
