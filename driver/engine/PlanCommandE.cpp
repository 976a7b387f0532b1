/*
 * Carries out -e: checks the offset, size and address options against the file and the 4 GiB
 * space, then writes the range block by block through SMI_WriteRom from one pool buffer. Past the
 * end of the file, each block is filled with 0xFF. After each write the percent marks are redrawn.
 * The start-write hook is announced only after every check has passed, just before the first
 * write. On success the completion status is set to PARTIAL, with a reboot or shutdown action
 * taken from -r or -s.
 */
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "base/Print.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/core/Debug.h"
#include "driver/core/HookPoint.h"
#include "driver/engine/BlockEngine.h"
#include "driver/engine/Plan.h"
#include "driver/flows/Completion.h"
#include "driver/rom/FlashPart.h"

namespace {
// "\r" and nine spaces, then up to 101 marks of at most three digits.
constexpr UINTN kProgressChars = 10 + 101 * 3 + 1;
// What the last block holds past the end of the file: erased flash.
constexpr UINT8 kFillByte = 0xFF;

BOOLEAN Failed() {
  DebugMessage(0, u"IsValidCommand_e() |fail|\r\n");
  return FALSE;
}

// The marks up to Percent: its tens as numbers, even steps as dots.
VOID ShowMarks(UINT32 Percent) {
  CHAR16 line[kProgressChars];
  UINTN used = UnicodeSPrint(line, sizeof(line), u"\r         ");
  // Keeping used + 4 below the size leaves room for three digits and the terminator. For Percent
  // 25 the line holds "0....10....20..": the tens are printed as numbers and the even steps in
  // between as dots.
  for (UINT32 i = 0; i <= Percent && used + 4 < kProgressChars; i++) {
    if (i % 10 == 0) {
      used += UnicodeSPrint(line + used, (kProgressChars - used) * sizeof(CHAR16), u"%d", i);
    } else if (i % 2 == 0) {
      line[used++] = u'.';
      line[used] = 0;
    }
  }
  Print(u"%s", line);
}

UINT8 CompletionActionOfOptions() {
  // -r wins when both -r and -s are given.
  if (GetOption(OptionR) != 0) {
    return COMPLETION_ACTION_REBOOT;
  }
  return GetOption(OptionS) != 0 ? COMPLETION_ACTION_SHUTDOWN : COMPLETION_ACTION_NOTHING;
}
}  // namespace

BOOLEAN IsValidCommand_e(const UINT8* File, UINT32 FileSize) {
  UINT32 offset = gOptions.RangeOffset;
  UINT32 size = gOptions.RangeSize;
  UINT32 address = gOptions.RangeAddress;
  if (address == 0) {
    Print(u"Error: Bad argument. Update Address is 0.\r\n");
    return Failed();
  }
  if (address < GetRomBase()) {
    Print(u"Error: Bad argument. Update Address must higher than 0x%lx.\r\n", (UINT64)GetRomBase());
    return Failed();
  }
  if (offset > FileSize) {
    Print(u"Error: File offest 0x%x is bigger than file size 0x%x.\r\n", offset, FileSize);
    return Failed();
  }
  // A size of 0 means everything in the file from offset to its end.
  if (size == 0) {
    size = FileSize - offset;
  }
  // The sum is taken in 64 bits, so a huge size cannot wrap past the check.
  if ((UINT64)offset + size > FileSize) {
    Print(u"Error: File offest + size 0x%x is bigger than file size 0x%x.\r\n", (UINT32)(offset + size), FileSize);
    return Failed();
  }
  // The whole file size, not the range, must be a multiple of 0x10000.
  if (FileSize % COMMAND_E_FILE_ALIGNMENT != 0) {
    Print(u"Error: File size msut be sector size alignment.\r\n");
    return Failed();
  }
  UINT32 blockSize = GetBlockSize();
  // The range must end inside the 4 GiB space, in whole blocks.
  UINT64 blocks = blockSize == 0 ? 0 : ((UINT64)size + blockSize - 1) / blockSize;
  if (blockSize == 0 || (UINT64)address + blocks * blockSize > 0x100000000ull) {
    Print(u"Error: Bad argument. Update range runs past 4 GiB.\r\n");
    return Failed();
  }
  UINT8* block = (UINT8*)AllocatePool(blockSize);
  if (block == NULL) {
    Print(u"Error: Allocate memory for updating failed. (0x%x)\r\n", blockSize);
    return Failed();
  }
  AnnounceHookPoint(AP_HOOK_START_WRITE_ROM);
  DebugMessage(4, u" Start Address 0x%08X\r\n", address);
  DebugMessage(4, u" End Address 0x%08X\r\n", address + size - 1);
  Print(u"\r         Command -e updating\r\n");
  for (UINT32 g = 0; g < size; g += blockSize) {
    // The last block may run past the file: what lies beyond it is fill.
    UINT32 inFile = FileSize - (offset + g) < blockSize ? FileSize - (offset + g) : blockSize;
    SetMem(block, blockSize, kFillByte);
    CopyMem(block, File + offset + g, inFile);
    if (!SMI_WriteRom(address + g, block, blockSize)) {
      FreePool(block);
      return FALSE;
    }
    // The mark shows progress before this block: a size of 0x20000 with 0x10000 blocks draws 0 and
    // then 50.
    ShowMarks((UINT32)((UINT64)g * 100 / size));
    // The loop stops before g + blockSize could wrap UINT32.
    if (g > 0xFFFFFFFFu - blockSize) {
      break;
    }
  }
  FreePool(block);
  Print(u"\r\n");
  SetStatus_16h(CompletionActionOfOptions(), COMPLETION_STATUS_PARTIAL);
  return TRUE;
}
