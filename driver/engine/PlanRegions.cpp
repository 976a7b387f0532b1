/*
 * Works out which flash-descriptor regions a legacy update writes and shapes the update to match.
 * SetStatus_region builds the selection bitmask; CheckRegionImageSize and PlaceRegionImage check
 * and copy a region image into the staging image. The Reserve functions mark blocks reserved in
 * gFlashPart.BlockTable. The Keep functions then read from flash the bytes that must stay
 * unchanged in blocks still to be written; they skip blocks with a nonzero status, so they must
 * run after the reservations. Staging byte n belongs at ROM base + n.
 */
#include "base/BaseMemory.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/engine/Plan.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RegionNames.h"
#include "driver/smi/ReadWriteRom.h"

namespace {
struct REGION_CHECK {
  UINT8 Select;
  UINT8 Type;
};

// The order the size check walks the selected regions in.
constexpr REGION_CHECK kCheckOrder[] = {
    {REGION_SELECT_DESCRIPTOR, EXTERNAL_REGION_DESCRIPTOR}, {REGION_SELECT_BIOS, EXTERNAL_REGION_BIOS},
    {REGION_SELECT_ME, EXTERNAL_REGION_ME},                 {REGION_SELECT_GBE, EXTERNAL_REGION_GBE},
    {REGION_SELECT_PLATFORM_DATA, EXTERNAL_REGION_PLATFORM_DATA},
};

struct REGION_PLACE {
  UINT8 Select;
  UINT8 Type;
  const CHAR16* Line;
};

// The first selected of these gives the image its place.
constexpr REGION_PLACE kPlaceOrder[] = {
    {REGION_SELECT_DESCRIPTOR, EXTERNAL_REGION_DESCRIPTOR, u" Desc Region: Offset (0x%x) Size (0x%x)\r\n"},
    {REGION_SELECT_GBE, EXTERNAL_REGION_GBE, u" GbE Region: Offset (0x%x) Size (0x%x)\r\n"},
    {REGION_SELECT_BIOS, EXTERNAL_REGION_BIOS, u" BIOS Region: Offset (0x%x) Size (0x%x)\r\n"},
    {REGION_SELECT_ME, EXTERNAL_REGION_ME, u" ME Region: Offset (0x%x) Size (0x%x)\r\n"},
};

UINT8 Bit(BOOLEAN On, UINT8 Value) { return On ? Value : 0; }

// The bytes the block shares with the range at Start: the first one's
// address and how many. Sizes up to 4 GiB, counted without wrapping.
BOOLEAN BlockOverlap(const BLOCK_TABLE_ENTRY* Block, UINT32 Start, UINT32 Size, UINT32* From, UINT32* Length) {
  UINT64 first = Block->Address > Start ? Block->Address : Start;
  UINT64 blockEnd = (UINT64)Block->Address + Block->Size;
  UINT64 rangeEnd = (UINT64)Start + Size;
  UINT64 end = blockEnd < rangeEnd ? blockEnd : rangeEnd;
  // Disjoint or empty overlaps return FALSE and leave From and Length untouched.
  if (first >= end) {
    return FALSE;
  }
  *From = (UINT32)first;
  *Length = (UINT32)(end - first);
  return TRUE;
}

// Whether the block holds bytes of one of the Count regions the update
// writes; says which in the log.
BOOLEAN HoldsWrittenRegion(const BLOCK_TABLE_ENTRY* Block, const EXTERNAL_REGION_ENTRY* const* Written,
                           UINT32 Count) {
  UINT32 romBase = GetRomBase();
  for (UINT32 r = 0; r < Count; r++) {
    UINT32 from = 0;
    UINT32 length = 0;
    // Region offsets are relative to the ROM base, so the absolute start is romBase + Offset.
    if (BlockOverlap(Block, romBase + Written[r]->Offset, Written[r]->Size, &from, &length)) {
      DebugMessage(4, u"Block 0x%08x holds region %02xh from 0x%08x: written\r\n", Block->Address,
                   (UINT32)Written[r]->Type, from);
      return TRUE;
    }
  }
  return FALSE;
}

// The bytes from Address up to Limit lie either all inside a region of
// the current map or all outside every one: where that run ends, and
// which it is. Region addresses are taken as GetExternalRegionTypeAt
// takes them.
UINT64 RegionRunEnd(UINT64 Address, UINT64 Limit, BOOLEAN* Inside) {
  UINT32 romBase = GetRomBase();
  UINT64 end = Limit;
  for (UINT32 i = 0; i < gExternalRegions.CurrentCount; i++) {
    const EXTERNAL_REGION_ENTRY* entry = &gExternalRegions.Current[i];
    UINT64 start = (UINT32)(romBase + entry->Offset);
    UINT64 stop = start + entry->Size;
    if (start <= Address && Address < stop) {
      *Inside = TRUE;
      return stop < Limit ? stop : Limit;
    }
    // Only region starts below the current end can shorten an outside run.
    if (start > Address && start < end) {
      end = start;
    }
  }
  *Inside = FALSE;
  return end;
}

UINT32 CurrentRegionSize(UINT8 Type) {
  EXTERNAL_REGION_SLOT slot = {};
  return GetCurrentExternalRegion(Type, &slot) ? slot.Size : 0;
}
}  // namespace

VOID SetStatus_region() {
  const REGION_SETTINGS& region = gSettings.Region;
  // Each region is selected when either its command-line option is given or its [Region] setting
  // is exactly 1.
  UINT8 selection = Bit(GetOption(OptionBios) != 0 || region.BIOS == 1, REGION_SELECT_BIOS) |
                    Bit(GetOption(OptionGbe) != 0 || region.GbE == 1, REGION_SELECT_GBE) |
                    Bit(GetOption(OptionMe) != 0 || region.ME == 1, REGION_SELECT_ME) |
                    Bit(GetOption(OptionDesc) != 0 || region.DESC == 1, REGION_SELECT_DESCRIPTOR) |
                    Bit(GetOption(OptionPdr) != 0 || region.Platform_Data == 1, REGION_SELECT_PLATFORM_DATA);
  SetRegionSelection(selection);
  // The log prints bits 0 to 4 under the labels BIOS, GbE, ME, DESC and PlatformData.
  DebugMessage(4, u" SetStatus_region()\r\n----+--------\r\n %d   BIOS\r\n %d   GbE\r\n %d   ME\r\n %d   DESC\r\n %d   PlatformData\r\n",
               (UINT32)(selection & 1), (UINT32)((selection >> 1) & 1), (UINT32)((selection >> 2) & 1),
               (UINT32)((selection >> 3) & 1), (UINT32)((selection >> 4) & 1));
}

UINT8 GetRegionSelection() { return gExternalRegions.Selection; }

VOID ClearMeSelection() { SetRegionSelection((UINT8)(gExternalRegions.Selection & ~REGION_SELECT_ME)); }

VOID LeaveMeRegionToOemTool() {
  // An empty MEFileName leaves the ME selection as it is.
  if (gSettings.UpdateOEMME.MEFileName[0] == '\0') {
    return;
  }
  DebugMessage(4, u"[UpdateOEMME] | skip| skip region ME\r\n");
  ClearMeSelection();
}

BOOLEAN CheckRegionImageSize(UINT32 Size) {
  UINT8 selection = GetRegionSelection();
  DebugMessage(4, u"|check| Region FD size(0x%x)\r\n", (UINT32)selection);
  for (const REGION_CHECK& check : kCheckOrder) {
    if ((selection & check.Select) == 0) {
      continue;
    }
    UINT32 current = CurrentRegionSize(check.Type);
    // Only the ME may be smaller than the current region, and only without an Ignition ME. Every
    // other region, and an Ignition ME, must match exactly: a 0x300000 image passes for a 0x500000
    // ME, but not for a 0x500000 BIOS region.
    BOOLEAN fits = check.Type == EXTERNAL_REGION_ME && !HasIgnitionMe() ? Size <= current : Size == current;
    if (!fits) {
      Print(u"Warning:\r\nNew %s region (%8xh) does not match with current (%8xh)\r\n\r\n",
            GetExternalRegionName(check.Type), Size, current);
      // The first mismatch ends the check, so later regions are not reported.
      return FALSE;
    }
    DebugMessage(4, u"region size |match| %s\r\n", GetExternalRegionName(check.Type));
  }
  return TRUE;
}

BOOLEAN PlaceRegionImage(UINT8* Staging, UINT32 StagingLength, const UINT8* Image, UINT32 Size) {
  EXTERNAL_REGION_SUMMARY summary = {};
  GetCurrentRegionSummary(&summary);
  UINT8 selection = GetRegionSelection();
  // Only the first selected entry is used: with both DESC and BIOS selected, the image lands at
  // the descriptor offset.
  for (const REGION_PLACE& place : kPlaceOrder) {
    if ((selection & place.Select) == 0) {
      continue;
    }
    UINT32 offset = summary.Slot[place.Type].Offset;
    DebugMessage(4, place.Line, offset, Size);
    // Testing offset first keeps StagingLength - offset from wrapping.
    if (offset > StagingLength || Size > StagingLength - offset) {
      DebugMessage(4, u" Region image runs past the staging image\r\n");
      return FALSE;
    }
    CopyMem(Staging + offset, Image, Size);
    return TRUE;
  }
  // With no region selected, nothing is copied and the call still succeeds.
  return TRUE;
}

VOID ReserveLeftOutRegions() {
  UINT32 blocks = GetTableBlockCount();
  // One bit per block records which blocks were free before ReserveUnselectedRegions. Only blocks
  // that call newly reserves can be freed again; blocks reserved earlier stay reserved.
  UINT8 wasFree[BLOCK_TABLE_ENTRIES / 8] = {};
  for (UINT32 i = 0; i < blocks; i++) {
    if (gFlashPart.BlockTable[i].Status == 0) {
      wasFree[i / 8] |= (UINT8)(1u << (i % 8));
    }
  }
  ReserveUnselectedRegions();
  const EXTERNAL_REGION_ENTRY* written[UNSELECTED_REGIONS_MAX] = {};
  UINT32 count = GetSelectedRegions(written);
  for (UINT32 i = 0; i < blocks; i++) {
    BLOCK_TABLE_ENTRY* block = &gFlashPart.BlockTable[i];
    if ((wasFree[i / 8] & (1u << (i % 8))) == 0 || block->Status == 0) {
      continue;
    }
    if (HoldsWrittenRegion(block, written, count)) {
      // Freeing the block lets the written region's bytes in it be updated; KeepUnselectedBytes
      // later restores the left-out bytes it shares.
      block->Status = 0;
    }
  }
}

VOID ReserveBlocksOutsideRegions() {
  const EXTERNAL_REGION_ENTRY* written[UNSELECTED_REGIONS_MAX] = {};
  UINT32 count = GetSelectedRegions(written);
  UINT32 blocks = GetTableBlockCount();
  for (UINT32 i = 0; i < blocks; i++) {
    BLOCK_TABLE_ENTRY* block = &gFlashPart.BlockTable[i];
    // A block is reserved only when its start lies outside every region and it holds no bytes of a
    // written region.
    if (!GetExternalRegionTypeAt(block->Address, NULL) && !HoldsWrittenRegion(block, written, count)) {
      block->Status = BLOCK_STATUS_RESERVED;
    }
  }
}

BOOLEAN KeepUnselectedBytes(UINT8* Staging, UINT32 StagingLength) {
  const EXTERNAL_REGION_ENTRY* regions[UNSELECTED_REGIONS_MAX] = {};
  UINT32 count = GetUnselectedRegions(regions);
  UINT32 romBase = GetRomBase();
  UINT32 blocks = GetTableBlockCount();
  for (UINT32 r = 0; r < count; r++) {
    // Only what the staging image holds can be written.
    if (regions[r]->Offset >= StagingLength) {
      continue;
    }
    UINT32 room = StagingLength - regions[r]->Offset;
    // The region is cut to what the staging image can hold.
    UINT32 size = regions[r]->Size < room ? regions[r]->Size : room;
    for (UINT32 i = 0; i < blocks; i++) {
      BLOCK_TABLE_ENTRY* block = &gFlashPart.BlockTable[i];
      UINT32 from = 0;
      UINT32 length = 0;
      // Reserved blocks are skipped, since they are not written and keep their flash contents
      // anyway.
      if (block->Status != 0 || !BlockOverlap(block, romBase + regions[r]->Offset, size, &from, &length)) {
        continue;
      }
      UINT8 meLocked = 0;
      // from is an absolute address no lower than romBase, so from - romBase is the matching
      // staging offset.
      if (!SMI_ReadRom(from, length, Staging + (from - romBase), &meLocked)) {
        return FALSE;
      }
      // A locked ME region cannot be read back, so the block is reserved and the staging bytes for
      // it are never written.
      if (meLocked != 0) {
        block->Status = BLOCK_STATUS_RESERVED;
      }
      DebugMessage(4, u"Keep region %02xh (0x%08x size 0x%x) in block 0x%08x%s\r\n", (UINT32)regions[r]->Type, from,
                   length, block->Address, meLocked != 0 ? u": ME locked, block kept" : u"");
    }
  }
  return TRUE;
}

BOOLEAN KeepBytesOutsideRegions(UINT8* Staging, UINT32 StagingLength) {
  UINT32 romBase = GetRomBase();
  // The staging end is computed in 64 bits so it can reach 4 GiB.
  UINT64 stagingEnd = (UINT64)romBase + StagingLength;
  UINT32 blocks = GetTableBlockCount();
  for (UINT32 i = 0; i < blocks; i++) {
    BLOCK_TABLE_ENTRY* block = &gFlashPart.BlockTable[i];
    if (block->Status != 0) {
      continue;
    }
    // Only what the staging image holds can be written.
    UINT64 cursor = block->Address > romBase ? block->Address : romBase;
    UINT64 blockEnd = (UINT64)block->Address + block->Size;
    UINT64 end = blockEnd < stagingEnd ? blockEnd : stagingEnd;
    // The block is split into runs that lie inside or outside the regions; only outside runs are
    // read from flash, and the cursor always moves forward to the run's end.
    while (cursor < end) {
      BOOLEAN inside = FALSE;
      UINT64 next = RegionRunEnd(cursor, end, &inside);
      if (!inside) {
        if (!SMI_ReadRom((UINT32)cursor, (UINT32)(next - cursor), Staging + (cursor - romBase), NULL)) {
          return FALSE;
        }
        DebugMessage(4, u"Keep bytes outside every region (0x%08x size 0x%x) in block 0x%08x\r\n", (UINT32)cursor,
                     (UINT32)(next - cursor), block->Address);
      }
      cursor = next;
    }
  }
  return TRUE;
}
