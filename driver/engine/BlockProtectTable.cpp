// The debug table of which blocks the walk leaves alone: "." for a block
// that may be written, "R" for a reserved one, 16 to a line.
#include "base/Print.h"
#include "driver/core/Debug.h"
#include "driver/engine/BlockEngine.h"

#define BLOCK_PROTECT_TEXT_SIZE 4096
#define BLOCK_PROTECT_LINE_BLOCKS 16
#define BLOCK_PROTECT_MESSAGE_LINES 16

namespace {
// "........ - ........" and its terminator.
#define BLOCK_PROTECT_MARK_CHARS (BLOCK_PROTECT_LINE_BLOCKS + 3 + 1)
// Room for "( %2dK )" with a block size of up to five digits of KiB, plus the terminator.
#define BLOCK_PROTECT_SIZE_CHARS 16

// Count is at most 16. The " - " separator goes in before the ninth mark, so 16 marks, 3 separator
// characters and the terminator fill the 20 characters exactly. Status 0 gives '.', and any other
// status gives 'R'.
VOID FillMarks(const BLOCK_TABLE_ENTRY* Blocks, UINT32 Count, CHAR8 (&Marks)[BLOCK_PROTECT_MARK_CHARS]) {
  UINT32 at = 0;
  for (UINT32 i = 0; i < Count; i++) {
    if (i == BLOCK_PROTECT_LINE_BLOCKS / 2) {
      Marks[at++] = ' ';
      Marks[at++] = '-';
      Marks[at++] = ' ';
    }
    Marks[at++] = Blocks[i].Status == 0 ? '.' : 'R';
  }
  Marks[at] = 0;
}
}  // namespace

VOID ShowBlockProtectTable(const BLOCK_TABLE_ENTRY* Table, UINT32 BlockCount) {
  if (Table == NULL) {
    return;
  }
  // The clamp keeps Table reads inside the fixed-size block table.
  if (BlockCount > BLOCK_TABLE_ENTRIES) {
    BlockCount = BLOCK_TABLE_ENTRIES;
  }
  CHAR8 text[BLOCK_PROTECT_TEXT_SIZE];
  UINTN used = 0;
  UINT32 lines = 0;
  for (UINT32 first = 0; first < BlockCount; first += BLOCK_PROTECT_LINE_BLOCKS) {
    UINT32 count = BlockCount - first < BLOCK_PROTECT_LINE_BLOCKS ? BlockCount - first : BLOCK_PROTECT_LINE_BLOCKS;
    CHAR8 marks[BLOCK_PROTECT_MARK_CHARS];
    FillMarks(&Table[first], count, marks);
    CHAR8 size[BLOCK_PROTECT_SIZE_CHARS];
    // The size column shows only the line's first block: a Size of 65536 prints "( 64K )".
    AsciiSPrint(size, sizeof(size), "( %2dK )", Table[first].Size / 1024);
    used += AsciiSPrint(text + used, sizeof(text) - used, "[ %6d ] %08x:  %a     %a\n", first, Table[first].Address,
                        size, marks);
    lines++;
    // The text goes out every 16 lines and after the last line; resetting used makes the next
    // group overwrite the buffer from its start.
    if (lines == BLOCK_PROTECT_MESSAGE_LINES || first + count == BlockCount) {
      DebugMessage(4, u"%a\r\n", text);
      used = 0;
      lines = 0;
    }
  }
}
