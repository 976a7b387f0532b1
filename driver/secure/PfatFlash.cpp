// The PFAT update: the image cut into the blocks its header section
// describes, each joined with its header and certificate entry and handed
// to the BIOS through 42h, announced and answered through 41h.
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/companion/ExtraData.h"
#include "driver/core/Debug.h"
#include "driver/engine/BlockEngine.h"
#include "driver/engine/Protect.h"
#include "driver/flows/Completion.h"
#include "driver/policy/Permission.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RegionNames.h"
#include "driver/secure/Pfat.h"
#include "driver/secure/PfatCalls.h"

namespace {
// The top of the 4 GiB space that a PFAT block table may reach; the test is "greater than", so a
// table whose last block ends exactly at 0x100000000 is still accepted.
constexpr UINT64 kAddressSpace = 0x100000000ull;
// LastWritableBlock returns this when every entry is protected; WriteBlocks then skips every
// block, so no LAST action is sent.
constexpr UINT32 kNoBlock = 0xFFFFFFFFu;

// The BIOS region's start in the 4 GiB space and its size; the ROM base
// and 0 when the descriptor map has no BIOS region.
VOID GetBiosRegion(UINT32* Start, UINT32* Size) {
  EXTERNAL_REGION_SLOT bios = {};
  if (!GetExternalRegionMaps(NULL) || !GetCurrentExternalRegion(EXTERNAL_REGION_BIOS, &bios)) {
    bios = EXTERNAL_REGION_SLOT{};
  }
  *Start = GetRomBase() + bios.Offset;
  *Size = bios.Size;
}

// The flash part's blocks that the BIOS region holds, for the debug log.
VOID ShowBiosRegionBlocks(UINT32 Start, UINT32 RegionSize) {
  UINT32 count = GetTableBlockCount();
  UINT32 firstSize = count != 0 ? gFlashPart.BlockTable[0].Size : 0;
  // For example, a 0x800000-byte region with 4 KiB first blocks shows 0x800 blocks; a table that
  // is empty or whose first block has size 0 shows none, which avoids dividing by zero.
  UINT32 shown = firstSize != 0 ? RegionSize / firstSize : 0;
  DebugMessage(4, u"Block count = %d\r\n", shown);
  DebugMessage(4, u"===== BIOS region Table =====\r\n");
  UINT32 first = 0;
  // This skips the entries below the region's start; when none is at or above it, first ends at
  // count and nothing is shown.
  while (first < count && gFlashPart.BlockTable[first].Address < Start) {
    first++;
  }
  // This keeps the display inside the table; first never exceeds count, so the subtraction cannot
  // wrap.
  if (shown > count - first) {
    shown = count - first;
  }
  ShowBlockProtectTable(&gFlashPart.BlockTable[first], shown);
}

// Any reserved block of the flash part overlapping [Address, Address + Size).
BOOLEAN IsProtected(UINT32 Address, UINT32 Size) {
  UINT32 count = GetTableBlockCount();
  UINT64 end = (UINT64)Address + Size;
  for (UINT32 i = 0; i < count; i++) {
    const BLOCK_TABLE_ENTRY& block = gFlashPart.BlockTable[i];
    // Any nonzero status counts as reserved. The half-open overlap test runs in 64 bits, so a
    // block at 0xFFFFF000 of size 0x1000 ends at 0x100000000 instead of wrapping to 0.
    if (block.Status != 0 && block.Address < end && (UINT64)block.Address + block.Size > Address) {
      return TRUE;
    }
  }
  return FALSE;
}

// This scans from the end for the last entry with status 0; WriteBlocks gives that index the LAST
// action.
UINT32 LastWritableBlock(const BLOCK_TABLE_ENTRY* Table, UINT32 Count) {
  for (UINT32 i = Count; i > 0; i--) {
    if (Table[i - 1].Status == 0) {
      return i - 1;
    }
  }
  return kNoBlock;
}

// Each section length must be its entry size times the block count plus
// the section header; products are taken in 64 bits, so no wrap can match.
BOOLEAN CheckRunLengths(UINT32 DataLength, const PFAT_SECTION_INFO& Header, UINT32 HeaderLength,
                        UINT32 CertificateEntrySize, UINT32 CertificateLength, const CHAR16** Reason) {
  UINT64 count = Header.Count;
  // For example, a block size of 0x10000 and a count of 0x10000 give 0x100000000, which no 32-bit
  // length can equal, so the check refuses it.
  if (DataLength != (UINT64)Header.Value * count) {
    DebugMessage(4, u" Image Size (0x%x) != ROM Block Size (0x%x) * Block Count (0x%x)\r\n", DataLength, Header.Value,
                 Header.Count);
    *Reason = u"Input image buffer size incorrect";
    return FALSE;
  }
  if (HeaderLength != (UINT64)Header.EntrySize * count + PFAT_SECTION_HEADER_BYTES) {
    DebugMessage(4, u" HDR Size (0x%x) != HDR Block Size (0x%x) * Block Count (0x%x)\r\n", HeaderLength,
                 Header.EntrySize, Header.Count);
    *Reason = u"Input PFAT header buffer size incorrect";
    return FALSE;
  }
  if (CertificateLength != (UINT64)CertificateEntrySize * count + PFAT_SECTION_HEADER_BYTES) {
    DebugMessage(4, u" CER Size (0x%x) != CER Block Size (0x%x) * Block Count (0x%x)\r\n", CertificateLength,
                 CertificateEntrySize, Header.Count);
    *Reason = u"Input PFAT cer buffer size incorrect";
    return FALSE;
  }
  return TRUE;
}

// Holds the pointers and sizes that RunPfatFlash has checked, plus the table and scratch buffer it
// allocates and frees after WriteBlocks.
struct PFAT_RUN {
  const UINT8* Data;
  const UINT8* Header;
  const UINT8* Certificate;
  PFAT_SECTION_INFO Info;  // from the header section
  UINT32 CertificateEntrySize;
  BLOCK_TABLE_ENTRY* Table;
  // One block's header entry, data and certificate entry back to back; the same buffer is reused
  // for every block.
  UINT8* Combined;
};

// Every block of the run, protected ones skipped; NULL or why it stopped.
const CHAR16* WriteBlocks(const PFAT_RUN* Run) {
  UINT32 count = Run->Info.Count;
  UINT32 last = LastWritableBlock(Run->Table, count);
  UINT32 blockSize = Run->Info.Value;
  UINT32 headerSize = Run->Info.EntrySize;
  // This fits in 32 bits because RunPfatFlash refuses a combined size above 0xFFFFFFFF before
  // allocating Combined.
  UINT32 length = headerSize + blockSize + Run->CertificateEntrySize;
  for (UINT32 i = 0; i < count; i++) {
    if (Run->Table[i].Status != 0) {
      DebugMessage(4, u" [%02d] block protected (0x%08x)\r\n", i, Run->Table[i].Address);
      continue;
    }
    // Entry i lies past the 32-byte section header; for example, an entry size of 0x100 puts entry
    // 2 at offset 0x220.
    CopyMem(Run->Combined, Run->Header + PFAT_SECTION_HEADER_BYTES + (UINTN)i * headerSize, headerSize);
    CopyMem(Run->Combined + headerSize, Run->Data + (UINTN)i * blockSize, blockSize);
    CopyMem(Run->Combined + headerSize + blockSize,
            Run->Certificate + PFAT_SECTION_HEADER_BYTES + (UINTN)i * Run->CertificateEntrySize,
            Run->CertificateEntrySize);
    // Only the last unprotected block carries LAST, so the sequence still ends even when the
    // table's final entries are protected.
    UINT8 action = i == last ? PFAT_ACTION_LAST : PFAT_ACTION_MORE;
    DebugMessage(4, u" [%02d] block updating ( 0x%02x )\r\n", i, (UINT32)action);
    // The block index goes to 42h as its low byte only.
    if (!WritePfatBlock(Run->Combined, length, i, action)) {
      return u"Write PFAT block failed";
    }
    // The progress figure follows i, so skipped blocks count too; the 64-bit product keeps (i + 1)
    // * 100 from overflowing.
    Print(u"\r                           PFAT updating    %3ld %% ", (UINT64)(i + 1) * 100 / count);
  }
  // 100 % is printed even when every block was protected.
  Print(u"\r                           PFAT updating    %3ld %% ", (UINT64)100);
  return NULL;
}
// The entry trace, then the three buffers every PFAT run needs.
BOOLEAN EnterWithBuffers(const CHAR16* Name, const UINT8* Data, const UINT8* Header, const UINT8* Certificate) {
  TraceEnter(Name);
  if (Data == NULL || Header == NULL || Certificate == NULL) {
    TraceExit(Name, u"Input buffer is NULL");
    return FALSE;
  }
  return TRUE;
}
}  // namespace

BLOCK_TABLE_ENTRY* GetPfatBlockTable(UINT32 Count, UINT32 BlockSize) {
  UINT32 start = 0;
  UINT32 regionSize = 0;
  GetBiosRegion(&start, &regionSize);
  ShowBiosRegionBlocks(start, regionSize);
  // The size is taken in 64 bits so that a large Count cannot wrap the allocation size.
  UINT64 bytes = (UINT64)Count * sizeof(BLOCK_TABLE_ENTRY);
  // Blocks of size 0, or blocks past the top of the address space, would
  // put several blocks at one address or wrap around to low memory.
  if ((Count != 0 && BlockSize == 0) || (UINT64)start + (UINT64)Count * BlockSize > kAddressSpace ||
      bytes > 0xFFFFFFFFu) {
    return NULL;
  }
  // With Count 0 one byte is allocated, so the caller still gets a non-NULL table to free; zeroed
  // memory leaves every status at 0 until it is set below.
  BLOCK_TABLE_ENTRY* table = (BLOCK_TABLE_ENTRY*)AllocateZeroPool(bytes != 0 ? (UINTN)bytes : 1);
  if (table == NULL) {
    return NULL;
  }
  for (UINT32 i = 0; i < Count; i++) {
    // The bound checked above keeps start + i * BlockSize below 4 GiB for every i < Count, so this
    // cannot wrap.
    table[i].Address = start + i * BlockSize;
    table[i].Size = BlockSize;
    // Protection is read from the flash part's table, so SetRsvd_13h must run before this call, as
    // RunPfatFlash does.
    table[i].Status = IsProtected(table[i].Address, BlockSize) ? BLOCK_STATUS_RESERVED : 0;
  }
  DebugMessage(4, u"===== PFAT Table =====\r\n");
  ShowBlockProtectTable(table, Count);
  return table;
}

BOOLEAN WritePfatBlock(const UINT8* Block, UINT32 Length, UINT32 Index, UINT8 Action) {
  const CHAR16* name = u"WritePfatBlock";
  TraceEnter(name);
  DebugMessage(4, u"%02d block updating ( 0x%02x )\r\n", Index, (UINT32)Action);
  // The 41h support query must come before 42h: it asks whether the BIOS takes Length bytes of
  // type 58h.
  if (!GetStatus41h_Pfat(PFAT_41H_SUPPORT, PFAT_41H_SIZE_SPECIFIED, Length, NULL)) {
    Print(u"\r\n%s", u"Error: PFAT interface error.\r\n");
    TraceExit(name, u"PFAT communication failed");
    return FALSE;
  }
  if (!FuncTelux_42h(Action, Block, Length, (UINT8)Index)) {
    Print(u"\r\n%s", u"Error: PFAT write error.\r\n");
    TraceExit(name, u"PFAT data write failed");
    return FALSE;
  }
  UINT64 code = 0;
  // The 5Ah result leaves code at 0 unless the BIOS supplies one, so only a nonzero code fails the
  // block.
  if (!SMI_PfatDataGetResult(&code)) {
    Print(u"\r\n%s", u"TELUX: Extra Data communcation error in SMI!\r\n");
    TraceExit(name, u"Get PFAT write result failed");
    return FALSE;
  }
  if (code != 0) {
    Print(u"\r\n");
    Print(u"Error: PFAT update failed.\r\nError code: 0x%016llX\r\n", code);
    DebugMessage(0, u" BIOS return code = 0x%lx\r\n", code);
    TraceExit(name, u"Write PFAT result not success");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN RunPfatFlash(const UINT8* Data, UINT32 DataLength, const UINT8* Header, UINT32 HeaderLength,
                     const UINT8* Certificate, UINT32 CertificateLength) {
  const CHAR16* name = u"RunPfatFlash";
  if (!EnterWithBuffers(name, Data, Header, Certificate)) {
    return FALSE;
  }
  // The section infos start at zero, and a section that ReadPfatSection refuses leaves them at
  // zero.
  PFAT_RUN run = {Data, Header, Certificate, {}, 0, NULL, NULL};
  PFAT_SECTION_INFO certificate = {};
  // A section shorter than its own header has no sizes to trust: the
  // length checks below then refuse it.
  ReadPfatSection(Header, HeaderLength, &run.Info);
  ReadPfatSection(Certificate, CertificateLength, &certificate);
  run.CertificateEntrySize = certificate.EntrySize;
  const CHAR16* reason = NULL;
  if (!CheckRunLengths(DataLength, run.Info, HeaderLength, run.CertificateEntrySize, CertificateLength, &reason)) {
    TraceExit(name, reason);
    return FALSE;
  }
  // The sum of three 32-bit sizes can pass 4 GiB, so it is kept in 64 bits and checked before
  // allocation.
  UINT64 combined = (UINT64)run.Info.EntrySize + run.Info.Value + run.CertificateEntrySize;
  // The reserved blocks must be set before GetPfatBlockTable marks protected entries from the
  // flash part's table.
  if (!SetRsvd_13h()) {
    TraceExit(name, u"Set reserved blocks failed");
    return FALSE;
  }
  run.Table = GetPfatBlockTable(run.Info.Count, run.Info.Value);
  if (run.Table == NULL) {
    TraceExit(name, u"PFAT block table incorrect");
    return FALSE;
  }
  run.Combined = combined <= 0xFFFFFFFFu ? (UINT8*)AllocatePool((UINTN)combined) : NULL;
  if (run.Combined == NULL) {
    FreePool(run.Table);
    TraceExit(name, u"Allocate memory failed");
    return FALSE;
  }
  reason = WriteBlocks(&run);
  // Both buffers are freed whatever WriteBlocks returned.
  FreePool(run.Combined);
  FreePool(run.Table);
  TraceExit(name, reason);
  return reason == NULL;
}

BOOLEAN FlashPfatImage(const UINT8* Data, UINT32 DataLength, const UINT8* Header, UINT32 HeaderLength,
                       const UINT8* Certificate, UINT32 CertificateLength) {
  const CHAR16* name = u"FlashPfatImage";
  if (!EnterWithBuffers(name, Data, Header, Certificate)) {
    return FALSE;
  }
  // If the before-flash hook fails, nothing is flashed.
  if (!SMI_OemOdmCustom2(CUSTOMIZATION_2_BEFORE_FLASH, CUSTOMIZATION_2_STATUS_NONE)) {
    TraceExit(name, u"SMI_OemOdmCustom2 before flash fail");
    return FALSE;
  }
  BOOLEAN flashed = RunPfatFlash(Data, DataLength, Header, HeaderLength, Certificate, CertificateLength);
  // Once RunPfatFlash has run, the after-flash hook always gets its outcome; a failing hook fails
  // the call even after a successful flash.
  if (!SMI_OemOdmCustom2(CUSTOMIZATION_2_AFTER_FLASH,
                         flashed ? CUSTOMIZATION_2_STATUS_SUCCESS : CUSTOMIZATION_2_STATUS_FAILURE)) {
    TraceExit(name, u"SMI_OemOdmCustom2 after flash fail");
    return FALSE;
  }
  if (!flashed) {
    TraceExit(name, u"RunPfatFlash failed");
    return FALSE;
  }
  // The completion status is set only when both the flash and the hooks succeeded.
  SetStatus_16h(COMPLETION_UNCHANGED, COMPLETION_STATUS_ENTIRE);
  TraceExit(name, NULL);
  return TRUE;
}
