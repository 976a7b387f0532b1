// -g: the current ROM as the BIOS reads it, block by block in the order of
// the block table, written to a file. Nothing on the flash part changes.
#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/core/FileAccess.h"
#include "driver/flows/ShellFlow.h"
#include "driver/rom/FlashPart.h"
#include "driver/smi/ReadWriteRom.h"
#include "driver/smi/Transport.h"

namespace {
BOOLEAN SaveFailed(const CHAR16* FileName) {
  Print(u"\r\nError: Save ROM to file (%s) failed!\r\n", FileName);
  return FALSE;
}

// Every block of the table into Buffer (RomSize bytes) at its offset from
// the ROM base; the ME-locked flag of any block read reaches MeLocked.
BOOLEAN ReadAllBlocks(UINT8* Buffer, UINT32 RomSize, BOOLEAN* MeLocked) {
  UINT32 done = 0;
  const UINT32 romBase = GetRomBase();
  const UINT32 blocks = GetTableBlockCount();
  for (UINT32 i = 0; i < blocks; i++) {
    const BLOCK_TABLE_ENTRY& block = gFlashPart.BlockTable[i];
    const UINT32 offset = block.Address - romBase;
    // A table entry outside the ROM would read past the buffer.
    if (block.Address < romBase || offset > RomSize || block.Size > RomSize - offset) {
      return FALSE;
    }
    UINT8 locked = 0;
    if (!SMI_ReadRom(block.Address, block.Size, Buffer + offset, &locked)) {
      return FALSE;
    }
    if (locked != 0) {
      *MeLocked = TRUE;
    }
    done += block.Size;
    Print(u"\r                           Read Progress: %3d%% ", (UINT32)((UINT64)done * 100 / RomSize));
  }
  return TRUE;
}
}  // namespace

BOOLEAN SaveCurrentRom(const CHAR16* FileName) {
  if (FileName == NULL || FileName[0] == 0) {
    Print(u"\r\nError: No filename input!\r\n");
    return FALSE;
  }
  // An older, longer file of that name would keep its tail after the ROM.
  if (!EfiCreateEmptyFile(FileName)) {
    return SaveFailed(FileName);
  }
  Print(u"\r\n                           Read Current ROM Start\r\n\r\n");
  SMI_ApHookPoint(AP_HOOK_START_READ_ROM);
  const UINT32 romSize = GetRomSize();
  UINT8* buffer = (UINT8*)AllocateZeroPool(romSize);
  if (buffer == NULL) {
    return SaveFailed(FileName);
  }
  BOOLEAN meLocked = FALSE;
  if (!ReadAllBlocks(buffer, romSize, &meLocked)) {
    FreePool(buffer);
    Print(u"\r\nError: command -g fail. (Telux fail)\r\n");
    return FALSE;
  }
  BOOLEAN written = EfiWriteFile(FileName, buffer, romSize);
  FreePool(buffer);
  if (!written) {
    return SaveFailed(FileName);
  }
  Print(u"\r                           Read Progress: Completed\r\n\r\n");
  if (meLocked) {
    Print(u"Warning!\r\nME is locked. The ME region of the saved file is invalid.\r\n");
  }
  return TRUE;
}
