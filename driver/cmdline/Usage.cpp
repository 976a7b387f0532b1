/*
 * Prints the usage list for the help option. When the BIOS reports command filter support and
 * returns its table, a line shows only if its filter bit is set in that table. Lines marked
 * FILTER_BIT_NONE therefore disappear whenever a filter is active. Output pauses for a key before
 * an entry that would fill the page. Each entry declares its console line count for that purpose.
 * Printing goes through PrintLongText because the longest entry does not fit one print.
 */
#include "driver/cmdline/Usage.h"

#include "driver/cmdline/CommandFilterBits.h"
#include "driver/core/Console.h"
#include "driver/core/Debug.h"
#include "driver/core/KeyWait.h"
#include "driver/smi/Platform.h"

namespace {
// One usage line or block, together with the filter bit that permits it and its height on the
// console.
struct USAGE_ENTRY {
  // The filter bit of the option; FILTER_BIT_NONE for lines no filter bit
  // permits, which a filter therefore hides.
  UINT8 FilterByte;
  // FilterByte selects the byte of the filter table, and this field the bit within it.
  UINT8 FilterBit;
  // A "\r\n" inside a text continues it on the next console line.
  const CHAR16* Text;
  // Must match the number of console lines the text takes, counting each "\r\n" inside it; the
  // paging count depends on it.
  UINT8 Lines;
};

// In display order; the list ends with an entry without text.
constexpr USAGE_ENTRY kUsage[] = {
    {0, FILTER_BIT_NONE, u"Usage: Zephrun-S.exe filename [Option]\r\n", 1},
    {6, 0, u"-h                This flash utility help.", 1},
    {4, 0, u"-ab               Check battery life percent.", 1},
    {4, 1, u"-ac               Do not check ac plug in.", 1},
    {4, 2, u"-acb              Check AC plug-in & battery percentage.", 1},
    {0, 0, u"-all              Flash all.", 1},
    {0, 1, u"-B                Flash PEI volume.", 1},
    {2, 0, u"-BIOS             Flash BIOS region.", 1},
    {6, 7, u"-dc               Disable comparison in force flash process.", 1},
    {2, 3, u"-desc             Flash DESC region.", 1},
    {0, FILTER_BIT_NONE, u"-di               Disable ID display.", 1},
    {0, FILTER_BIT_NONE,
     u"-e:Offset(Hex),Size(Hex),Address(Hex)\r\n"
     u"                          Update fix size from file offset to physical address.",
     2},
    {3, 4, u"-ecbp             Flash EC with BIOS with percentage", 1},
    {3, 2, u"-ecp              Flash EC with percentage", 1},
    {1, 4,
     u"-edt#@:\"VALUE\"    # : The type ID. Value 4 ~ C.\r\n"
     u"                          @ : The data format. Value F, S, W, DW.\r\n"
     u"                               F for file,\r\n"
     u"                               S for string (Unicode string),\r\n"
     u"                               W for word value,\r\n"
     u"                               DW for double word value.\r\n"
     u"                          Example:\r\n"
     u"                              Update type 4 data, the source is file.\r\n"
     u"                              And update type 5 data, the source is string.\r\n"
     u"                                  -edt4f:logo.jpg -edt5s:\"Input string.\"\r\n"
     u"                              Update a type 9 data, the source is WORD.\r\n"
     u"                                  -edt9w:\"0x1234\"\r\n"
     u"                              Update a type C data, the source is DWORD.\r\n"
     u"                                  -edtcdw:\"0x12345678\"",
     14},
    {3, 5, u"-eob              update BIOS only in FD file with EC", 1},
    {0, 4, u"-fd               Flash DXE.", 1},
    {0, 5, u"-fe               Flash EC.", 1},
    {0, 6, u"-fl               Flash Logo.", 1},
    {0, 2, u"-fm               Flash CPU Microcode.", 1},
    {1, 0, u"-fn               Flash OEM NVS.", 1},
    {0, 7, u"-fp               Flash password.", 1},
    {1, 1, u"-ft:Type          Flash OEM special type.", 1},
    {0, 3, u"-fv               Flash Variable", 1},
    {6, 2, u"-g                Save current BIOS to file.", 1},
    {2, 1, u"-gbe              Flash GbE region.", 1},
    {4, 3, u"-mc               Skip all platform model check.", 1},
    {2, 2, u"-me               Flash ME region.", 1},
    {7, 0, u"-n                Do not reboot after flash.", 1},
    {1, 2,
     u"-pbi:Type(Hex)    Flash BIOS protect region.\r\n"
     u"                           Type is the protected region type.",
     2},
    {2, 4, u"-pdr              Flash Platform Data region.", 1},
    {6, 5, u"-pq               Query ROM protection MAP in current ROM.", 1},
    {6, 6, u"-pr               Query region MAP in current ROM.", 1},
    {0, FILTER_BIT_NONE, u"-pw               Query whole MAP in current ROM.", 1},
    {7, 1, u"-r                Reboot after flash.", 1},
    {0, FILTER_BIT_NONE,
     u"-rt:Times,Delay   When SMI error, retry how many times and\r\n"
     u"                           delay how many milliseconds between each retry.",
     2},
    {7, 2, u"-s                Shutdown after flash.", 1},
    {6, 3, u"-u                Show confirm message.", 1},
    {0, FILTER_BIT_NONE, u"-vrt:Times        When verify error, retry how many times.", 1},
    {0, 0, NULL, 0},
};
}  // namespace

VOID DisplayUsage() {
  TraceEnter(u"DisplayUsage");
  // Without a filter the count stays 0 and every entry is listed.
  COMMAND_FILTER_TABLE filter = {};
  // The table is read only after the BIOS reports support; if either step fails, the zero-filled
  // table leaves Length at 0.
  if (IsCommandFilterSupported() != 0 && GetCommandFilterTable(&filter)) {
    DebugMessage(4, u" Command filter feature enable\r\n");
  }

  UINT32 line = USAGE_FIRST_LINE;
  // The loop stops at the final entry, whose Text is NULL, not at the array's end.
  for (const USAGE_ENTRY* entry = kUsage; entry->Text != NULL; entry++) {
    // Hidden entries are skipped before the line count, so they take no room on the page.
    if (filter.Length != 0 && !IsFilterBitSet(&filter, filter.Length, entry->FilterByte, entry->FilterBit)) {
      continue;
    }
    // With line at two below USAGE_PAGE_LINES, a 2-line entry reaches the limit, so the pause
    // comes first and the entry then starts the new page.
    if (line + entry->Lines >= USAGE_PAGE_LINES) {
      Print(u"\r\n Press a key to continue");
      PauseForKey();
      // The count restarts at the entry's own height, because that entry is printed right after
      // the pause.
      line = entry->Lines;
    } else {
      line += entry->Lines;
    }
    // The -edt text alone is longer than one console print takes.
    PrintLongText(u"\r         %s\r\n", entry->Text);
  }
  // Ends the list with a blank line after the last entry.
  Print(u"\r\n");
  TraceExit(u"DisplayUsage", NULL);
}
