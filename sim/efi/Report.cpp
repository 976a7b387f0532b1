/*
 * Builds REPORT.TXT in a caller's buffer from the simulated BIOS's state: call counts per
 * sub-function, completion requests, flash counters summed over the blocks, hook points and
 * companion counters. Each helper appends lines through Line, which tracks the fill level in
 * REPORT_TEXT. When less than kLineRoom bytes remain it sets Full instead of writing. Once Full,
 * every later line is dropped, and SimEfiFormatReport returns 0 so that no partial report is
 * written.
 */
#include "sim/efi/Report.h"

#include "base/Print.h"
#include "sim/bios/handlers/Completion.h"
#include "sim/bios/handlers/StandardHandlers.h"

namespace {
// Room every line must find before it is written: longer than any line,
// so a line is never cut.
constexpr UINTN kLineRoom = 128;
// Sub-function whose accepted log entries are summed for flash.bytesWritten.
constexpr UINT8 kWriteRom = 0x15;

struct REPORT_TEXT {
  CHAR8* Buffer;
  UINTN Capacity;
  UINTN Length;
  // Set at the first line that might not fit and never cleared.
  BOOLEAN Full;
};

VOID Line(REPORT_TEXT* Text, const CHAR8* Format, ...) {
  // Refusing whenever fewer than kLineRoom bytes remain keeps AsciiVSPrint from truncating. E.g.
  // capacity 32768 with 32700 used leaves 68, so the line is dropped and the report marked full.
  if (Text->Full || Text->Capacity - Text->Length < kLineRoom) {
    Text->Full = TRUE;
    return;
  }
  VA_LIST marker;
  VA_START(marker, Format);
  Text->Length += AsciiVSPrint(Text->Buffer + Text->Length, Text->Capacity - Text->Length, Format, marker);
  VA_END(marker);
}

VOID Calls(REPORT_TEXT* Text, const SIM_BIOS* Bios) {
  // The 256 slots cover every one-byte sub-function; zero counts are left out.
  for (UINT32 subFunction = 0; subFunction < 256; subFunction++) {
    if (Bios->Log.Calls[subFunction] != 0) {
      Line(Text, "calls.%02X=%u\r\n", subFunction, Bios->Log.Calls[subFunction]);
    }
  }
  Line(Text, "calls.refused=%u\r\n", Bios->Log.Refused);
}

VOID Completions(REPORT_TEXT* Text, const SIM_BIOS* Bios) {
  SIM_BIOS_COMPLETION requests[SIM_EFI_REPORT_MAX_LISTED];
  const UINT32 count = SimBiosCompletions(Bios, requests, SIM_EFI_REPORT_MAX_LISTED);
  Line(Text, "completions=%u\r\n", count);
  // The bound on i guards the array when count is larger than 64, while completions= still shows
  // count.
  for (UINT32 i = 0; i < count && i < SIM_EFI_REPORT_MAX_LISTED; i++) {
    Line(Text, "completion.%u.subCode=0x%02X\r\ncompletion.%u.action=0x%02X\r\ncompletion.%u.status=0x%02X\r\n",
         i + 1, requests[i].SubCode, i + 1, requests[i].Action, i + 1, requests[i].Status);
  }
}

VOID FlashCounters(REPORT_TEXT* Text, const SIM_BIOS* Bios) {
  const SIM_FLASH* flash = &Bios->Flash;
  UINT32 erases = 0, programs = 0, blocksErased = 0, blocksProgrammed = 0;
  UINT64 bytesErased = 0;
  SIM_FLASH_BLOCK block;
  UINT32 address = flash->RomBase;
  // Walks the blocks in address order from RomBase, advancing by each found block's size. It stops
  // after BlockCount blocks or at an address with no block.
  for (UINT32 i = 0; i < flash->BlockCount && SimFlashFindBlock(flash, address, &block); i++) {
    const SIM_FLASH_BLOCK_COUNTERS& counters = flash->Blocks[block.Index];
    erases += counters.Erases;
    programs += counters.Programs;
    blocksErased += counters.Erases != 0 ? 1 : 0;
    blocksProgrammed += counters.Programs != 0 ? 1 : 0;
    // Widened to 64 bits: e.g. 2000 erases of 4 MiB blocks already exceed UINT32.
    bytesErased += (UINT64)counters.Erases * block.Size;
    address += block.Size;
  }
  UINT64 bytesWritten = 0;
  UINTN cursor = 0;
  while (const SIM_BIOS_LOG_ENTRY* entry = SimBiosNextAccepted(Bios, kWriteRom, &cursor)) {
    // ECX of each accepted 15h call is taken as its byte count.
    bytesWritten += entry->In.Ecx;
  }
  Line(Text, "flash.erases=%u\r\nflash.programs=%u\r\n", erases, programs);
  Line(Text, "flash.blocksErased=%u\r\nflash.blocksProgrammed=%u\r\n", blocksErased, blocksProgrammed);
  Line(Text, "flash.bytesErased=%lu\r\nflash.bytesWritten=%lu\r\n", bytesErased, bytesWritten);
  Line(Text, "flash.virtualNs=%lu\r\n", SimFlashVirtualTimeNs(flash));
}

VOID HookPoints(REPORT_TEXT* Text, const SIM_BIOS* Bios) {
  UINT32 numbers[SIM_EFI_REPORT_MAX_LISTED];
  const UINT32 count = SimBiosHookPoints(Bios, numbers, SIM_EFI_REPORT_MAX_LISTED);
  Line(Text, "hookPoints=%u\r\n", count);
  for (UINT32 i = 0; i < count && i < SIM_EFI_REPORT_MAX_LISTED; i++) {
    Line(Text, "hookPoint.%u=0x%08X\r\n", i + 1, numbers[i]);
  }
}
}  // namespace

UINTN SimEfiFormatReport(const SIM_BIOS* Bios, CHAR8* Buffer, UINTN Capacity) {
  REPORT_TEXT text = {Buffer, Capacity, 0, FALSE};
  Line(&text, "profile=%.*a\r\n", SIM_BIOS_PROFILE_NAME_SIZE, Bios->Profile.Name);
  Line(&text, "romSize=0x%08X\r\n", Bios->Profile.RomSize);
  Calls(&text, Bios);
  Completions(&text, Bios);
  FlashCounters(&text, Bios);
  HookPoints(&text, Bios);
  Line(&text, "ec.writes=%u\r\npfat.blocks=%u\r\nfactoryCopy.restores=%u\r\n", Bios->Companions.Ec.Writes,
       Bios->Companions.Pfat.BlocksWritten, Bios->Companions.FactoryCopyRestores);
  // 0 rather than a cut-off report when any line was dropped.
  return text.Full ? 0 : text.Length;
}
