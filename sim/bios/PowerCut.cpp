/*
 * Holds the one power cut set for a run and records where it struck. The dispatcher calls the
 * before-handler hook after logging a call and the after-handler hook once the handler returns.
 * Flash writers call SimBiosPowerCutTears before each block they rewrite. A call cut against a
 * flash-writing handler is deferred as Pending so the first block that handler writes is torn.
 */
#include "sim/bios/PowerCut.h"

#include "sim/bios/SimBios.h"

namespace {
VOID Cut(SIM_BIOS* Bios) {
  SIM_BIOS_POWER_CUT* cut = &Bios->PowerCut;
  cut->Happened = TRUE;
  cut->Pending = FALSE;
}

VOID CutDuring(SIM_BIOS_CALL* Call) {
  SIM_BIOS_POWER_CUT* cut = &Call->Bios->PowerCut;
  // The first recorded call is kept once the power is off, so later calls cannot rename the cut
  // call.
  if (cut->Happened) {
    return;
  }
  cut->CutSubFunction = Call->SubFunction;
  cut->CutOrdinal = Call->Ordinal;
  cut->CutLogIndex = Call->LogIndex;
}
}  // namespace

BOOLEAN SimBiosSetPowerCutAtCall(SIM_BIOS* Bios, UINT8 SubFunction, UINT32 AtCall) {
  SIM_BIOS_POWER_CUT* cut = &Bios->PowerCut;
  if (cut->Kind != SIM_BIOS_POWER_CUT_NONE || AtCall == 0) {
    return FALSE;
  }
  cut->Kind = SIM_BIOS_POWER_CUT_AT_CALL;
  cut->SubFunction = SubFunction;
  cut->AtCall = AtCall;
  return TRUE;
}

BOOLEAN SimBiosSetPowerCutAtBlock(SIM_BIOS* Bios, UINT32 BlockAddress) {
  SIM_BIOS_POWER_CUT* cut = &Bios->PowerCut;
  SIM_FLASH_BLOCK block;
  if (cut->Kind != SIM_BIOS_POWER_CUT_NONE || !SimFlashFindBlock(&Bios->Flash, BlockAddress, &block) ||
      block.Address != BlockAddress) {
    return FALSE;
  }
  cut->Kind = SIM_BIOS_POWER_CUT_AT_BLOCK;
  cut->BlockAddress = BlockAddress;
  return TRUE;
}

BOOLEAN SimBiosPoweredOff(const SIM_BIOS* Bios) { return Bios->PowerCut.Happened; }

BOOLEAN SimBiosPowerCutBeforeHandler(SIM_BIOS_CALL* Call, BOOLEAN WritesFlash) {
  SIM_BIOS_POWER_CUT* cut = &Call->Bios->PowerCut;
  // A block cut bites in whichever call writes the block; remember the
  // call so that the cut can name it.
  if (cut->Kind == SIM_BIOS_POWER_CUT_AT_BLOCK) {
    // Each call is noted while a block cut waits, since any of them may be the one to reach the
    // block.
    CutDuring(Call);
    return FALSE;
  }
  if (cut->Kind != SIM_BIOS_POWER_CUT_AT_CALL || cut->Happened || Call->SubFunction != cut->SubFunction ||
      Call->Ordinal != cut->AtCall) {
    return FALSE;
  }
  CutDuring(Call);
  if (WritesFlash) {
    cut->Pending = TRUE;
    return FALSE;
  }
  Cut(Call->Bios);
  return TRUE;
}

VOID SimBiosPowerCutAfterHandler(SIM_BIOS_CALL* Call) {
  if (Call->Bios->PowerCut.Pending) {
    Cut(Call->Bios);
  }
}

BOOLEAN SimBiosPowerCutTears(SIM_BIOS* Bios, const SIM_FLASH_BLOCK* Block, const UINT8* NewBytes) {
  SIM_BIOS_POWER_CUT* cut = &Bios->PowerCut;
  if (cut->Happened) {
    // After the cut, each later block write is refused, so a writer that keeps going changes
    // nothing.
    return TRUE;
  }
  const BOOLEAN here = cut->Pending || (cut->Kind == SIM_BIOS_POWER_CUT_AT_BLOCK && Block->Address == cut->BlockAddress);
  if (!here) {
    return FALSE;
  }
  cut->BlockTorn = SimFlashTear(&Bios->Flash, Block->Address, NewBytes);
  // TornBlock is filled only when the tear succeeded; a locked block leaves BlockTorn FALSE, yet
  // the power still goes.
  if (cut->BlockTorn) {
    cut->TornBlock = *Block;
  }
  Cut(Bios);
  return TRUE;
}
