/*
 * Models a NOR flash part over a caller-owned ROM buffer mapped at the top of the 32-bit space.
 * Addresses become ROM offsets and erase blocks through the profile's block runs. Erases fill
 * whole blocks with 0xFF, programs AND data into bytes, and reads copy out, each charged virtual
 * nanoseconds from the profile's costs. Injected faults flip one bit in returned data; read-back
 * faults are armed by a program of their block.
 */
#include "sim/bios/Flash.h"

#include "base/BaseMemory.h"

namespace {

// The ROM offset of a range wholly inside the ROM; FALSE otherwise.
BOOLEAN RomOffset(const SIM_FLASH* Flash, UINT32 Address, UINT32 Length, UINT32* Offset) {
  // Refusing an empty range here gives every accepted range a first byte to map.
  if (Length == 0 || Address < Flash->RomBase) {
    return FALSE;
  }
  UINT32 offset = Address - Flash->RomBase;
  // Widened to 64 bits so the sum cannot wrap. With RomSize 0x800000, offset 0x7FFFFF with Length
  // 1 fits and Length 2 does not.
  if ((UINT64)offset + Length > Flash->RomSize) {
    return FALSE;
  }
  *Offset = offset;
  return TRUE;
}

BOOLEAN Overlaps(UINT64 StartA, UINT64 LengthA, UINT64 StartB, UINT64 LengthB) {
  // Intervals are half-open: [0,1000h) and [1000h,2000h) only touch and do not overlap.
  return StartA < StartB + LengthB && StartB < StartA + LengthA;
}

VOID CorruptRead(SIM_FLASH* Flash, UINT32 Address, UINT8* Buffer, UINT32 Length) {
  for (UINT32 i = 0; i < Flash->CorruptReadCount; i++) {
    SIM_FLASH_CORRUPT_READ& fault = Flash->CorruptReads[i];
    if (fault.ReadsLeft == 0 || (fault.AfterProgram && !fault.Armed) ||
        !Overlaps(Address, Length, fault.BlockAddress, fault.BlockSize)) {
      continue;
    }
    // Only the first returned byte that lies in the block is flipped. A read from RomBase+800h
    // spanning a block at RomBase+1000h flips Buffer[800h].
    UINT32 first = fault.BlockAddress > Address ? fault.BlockAddress : Address;
    Buffer[first - Address] ^= 0x01;
    fault.ReadsLeft--;
    // Disarming makes a read-back fault fire once per program; plain faults do not look at Armed.
    fault.Armed = FALSE;
  }
}

VOID ArmReadBacks(SIM_FLASH* Flash, UINT32 Address, UINT32 Length) {
  for (UINT32 i = 0; i < Flash->CorruptReadCount; i++) {
    SIM_FLASH_CORRUPT_READ& fault = Flash->CorruptReads[i];
    if (fault.AfterProgram && Overlaps(Address, Length, fault.BlockAddress, fault.BlockSize)) {
      fault.Armed = TRUE;
    }
  }
}

BOOLEAN AddCorruptReads(SIM_FLASH* Flash, UINT32 BlockAddress, UINT32 Reads, BOOLEAN AfterProgram) {
  SIM_FLASH_BLOCK block;
  if (Flash->CorruptReadCount == SIM_FLASH_MAX_CORRUPT_READS || !SimFlashFindBlock(Flash, BlockAddress, &block) ||
      block.Address != BlockAddress) {
    return FALSE;
  }
  SIM_FLASH_CORRUPT_READ& fault = Flash->CorruptReads[Flash->CorruptReadCount++];
  fault.BlockAddress = block.Address;
  fault.BlockSize = block.Size;
  fault.ReadsLeft = Reads;
  fault.AfterProgram = AfterProgram;
  fault.Armed = FALSE;
  return TRUE;
}

}  // namespace

BOOLEAN SimFlashInit(SIM_FLASH* Flash, const SIM_BIOS_PROFILE* Profile, UINT8* Rom, UINT32 RomLength) {
  if (Rom == NULL || SimBiosProfileCheck(Profile) != NULL || RomLength != Profile->RomSize) {
    return FALSE;
  }
  ZeroMem(Flash, sizeof(*Flash));
  Flash->Profile = Profile;
  Flash->Rom = Rom;
  Flash->RomSize = Profile->RomSize;
  Flash->RomBase = SimBiosProfileRomBase(Profile);
  for (UINT32 i = 0; i < Profile->BlockRunCount; i++) {
    Flash->BlockCount += Profile->BlockRuns[i].Count;
  }
  return TRUE;
}

BOOLEAN SimFlashFindBlock(const SIM_FLASH* Flash, UINT32 Address, SIM_FLASH_BLOCK* Block) {
  UINT32 offset;
  if (!RomOffset(Flash, Address, 1, &offset)) {
    return FALSE;
  }
  UINT32 runStart = 0;
  UINT32 runIndex = 0;
  for (UINT32 i = 0; i < Flash->Profile->BlockRunCount; i++) {
    const SIM_BIOS_BLOCK_RUN& run = Flash->Profile->BlockRuns[i];
    UINT32 runBytes = run.Count * run.BlockSize;
    // Earlier runs were skipped only when offset lay past their end, so offset is at least
    // runStart here and the unsigned difference does not wrap.
    if (offset - runStart < runBytes) {
      UINT32 inRun = (offset - runStart) / run.BlockSize;
      Block->Index = runIndex + inRun;
      Block->Address = Flash->RomBase + runStart + inRun * run.BlockSize;
      Block->Size = run.BlockSize;
      return TRUE;
    }
    runStart += runBytes;
    runIndex += run.Count;
  }
  return FALSE;
}

BOOLEAN SimFlashIsLocked(const SIM_FLASH* Flash, UINT32 Address, UINT32 Length) {
  for (UINT32 i = 0; i < Flash->Profile->LockedRangeCount; i++) {
    const SIM_BIOS_RANGE& range = Flash->Profile->LockedRanges[i];
    if (Overlaps(Address, Length, range.Address, range.Length)) {
      return TRUE;
    }
  }
  return FALSE;
}

SIM_FLASH_RESULT SimFlashErase(SIM_FLASH* Flash, UINT32 BlockAddress) {
  SIM_FLASH_BLOCK block;
  if (!SimFlashFindBlock(Flash, BlockAddress, &block)) {
    return SIM_FLASH_OUT_OF_RANGE;
  }
  if (block.Address != BlockAddress) {
    return SIM_FLASH_NOT_BLOCK_START;
  }
  if (SimFlashIsLocked(Flash, block.Address, block.Size)) {
    return SIM_FLASH_LOCKED;
  }
  SetMem(Flash->Rom + (block.Address - Flash->RomBase), block.Size, 0xFF);
  Flash->Blocks[block.Index].Erases++;
  // Erase time is charged per block, whatever the block's size.
  Flash->EraseNs += Flash->Profile->Cost.EraseBlockNs;
  return SIM_FLASH_OK;
}

SIM_FLASH_RESULT SimFlashProgram(SIM_FLASH* Flash, UINT32 Address, const UINT8* Data, UINT32 Length) {
  UINT32 offset;
  SIM_FLASH_BLOCK block;
  if (!RomOffset(Flash, Address, Length, &offset) || !SimFlashFindBlock(Flash, Address, &block)) {
    return SIM_FLASH_OUT_OF_RANGE;
  }
  // A program must end inside the block holding its first byte; otherwise the ROM is left
  // untouched.
  if ((UINT64)Address + Length > (UINT64)block.Address + block.Size) {
    return SIM_FLASH_CROSSES_BLOCK;
  }
  if (SimFlashIsLocked(Flash, Address, Length)) {
    return SIM_FLASH_LOCKED;
  }
  UINT8* rom = Flash->Rom + offset;
  BOOLEAN same = TRUE;
  for (UINT32 i = 0; i < Length; i++) {
    // Programming only clears bits. A stored 0Fh programmed with F0h becomes 00h, which gives
    // MISMATCH, yet the byte is still changed, counted and charged.
    rom[i] &= Data[i];
    same = same && rom[i] == Data[i];
  }
  Flash->Blocks[block.Index].Programs++;
  Flash->ProgramNs += (UINT64)Length * Flash->Profile->Cost.ProgramByteNs;
  // Any program of the block arms it, matching or not, so the next overlapping read is its
  // read-back.
  ArmReadBacks(Flash, Address, Length);
  return same ? SIM_FLASH_OK : SIM_FLASH_MISMATCH;
}

SIM_FLASH_RESULT SimFlashRead(SIM_FLASH* Flash, UINT32 Address, UINT8* Buffer, UINT32 Length) {
  UINT32 offset;
  if (!RomOffset(Flash, Address, Length, &offset)) {
    return SIM_FLASH_OUT_OF_RANGE;
  }
  CopyMem(Buffer, Flash->Rom + offset, Length);
  // Faults alter only the caller's copy; the ROM bytes stay as stored.
  CorruptRead(Flash, Address, Buffer, Length);
  Flash->ReadNs += (UINT64)Length * Flash->Profile->Cost.ReadByteNs;
  return SIM_FLASH_OK;
}

BOOLEAN SimFlashAddCorruptReads(SIM_FLASH* Flash, UINT32 BlockAddress, UINT32 Reads) {
  return AddCorruptReads(Flash, BlockAddress, Reads, FALSE);
}

BOOLEAN SimFlashAddCorruptReadBacks(SIM_FLASH* Flash, UINT32 BlockAddress, UINT32 Reads) {
  return AddCorruptReads(Flash, BlockAddress, Reads, TRUE);
}

BOOLEAN SimFlashTear(SIM_FLASH* Flash, UINT32 BlockAddress, const UINT8* NewBytes) {
  SIM_FLASH_BLOCK block;
  if (!SimFlashFindBlock(Flash, BlockAddress, &block) || block.Address != BlockAddress ||
      SimFlashErase(Flash, BlockAddress) != SIM_FLASH_OK) {
    return FALSE;
  }
  if (Flash->Profile->FlashModel.PowerCutLeaves == SIM_BIOS_POWER_CUT_LEAVES_HALF_PROGRAMMED) {
    // The first half goes onto a freshly erased block, so it lands as given.
    SimFlashProgram(Flash, BlockAddress, NewBytes, block.Size / 2);
  }
  return TRUE;
}

UINT64 SimFlashVirtualTimeNs(const SIM_FLASH* Flash) { return Flash->EraseNs + Flash->ProgramNs + Flash->ReadNs; }

VOID SimFlashResetCounters(SIM_FLASH* Flash) {
  // Corrupt-read rules and ROM bytes are kept; only counters and the clock restart.
  ZeroMem(Flash->Blocks, sizeof(Flash->Blocks));
  Flash->EraseNs = 0;
  Flash->ProgramNs = 0;
  Flash->ReadNs = 0;
}
