// Region movement: private and protected regions read from the ROM into
// the new image at their BVDT ROM map places.
#include "driver/engine/RegionMove.h"

#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/KeyWait.h"
#include "driver/core/PoolMemory.h"
#include "driver/rom/Bvdt.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RegionNames.h"
#include "driver/rom/RomMaps.h"
#include "driver/smi/ReadWriteRom.h"
#include "driver/smi/Transport.h"

namespace {
const CHAR16 kName[] = u"DoRegionMovement";

// The platform's regions to carry over: the protection map as it is, then
// every private region as type FEh.
struct PLATFORM_LIST {
  PROTECTION_MAP_ENTRY* Entries;
  UINT32 Count;
};

// FALSE when memory is short for the maps or the list: a list missing
// regions would leave them behind.
BOOLEAN BuildPlatformList(PLATFORM_LIST* List) {
  UINT32 privateCount = 0;
  UINT32 protectionCount = 0;
  PRIVATE_MAP_ENTRY* privateMap = NULL;
  PROTECTION_MAP_ENTRY* protectionMap = NULL;
  List->Count = 0;
  List->Entries = NULL;
  if (!CopyPlatformRomMaps(&privateCount, &privateMap, &protectionCount, &protectionMap)) {
    return FALSE;
  }
  List->Count = privateCount + protectionCount;
  BOOLEAN built = TRUE;
  if (List->Count > 0) {
    List->Entries = (PROTECTION_MAP_ENTRY*)AllocatePool(List->Count * sizeof(PROTECTION_MAP_ENTRY));
    built = List->Entries != NULL;
  }
  if (built) {
    for (UINT32 i = 0; i < protectionCount; i++) {
      List->Entries[i] = protectionMap[i];
    }
    for (UINT32 i = 0; i < privateCount; i++) {
      List->Entries[protectionCount + i] = PROTECTION_MAP_ENTRY{REGION_TYPE_PRIVATE_MAP, privateMap[i].Start,
                                                                privateMap[i].Size};
    }
  } else {
    List->Count = 0;
  }
  ReleaseMemory(&privateMap);
  ReleaseMemory(&protectionMap);
  return built;
}

// The stored map never holds more than its lists; the bound keeps every
// index inside them all the same.
UINT32 BvdtCount() {
  return gBvdtRomMap.Count > BVDT_ROM_MAP_MAX_ENTRIES ? BVDT_ROM_MAP_MAX_ENTRIES : gBvdtRomMap.Count;
}

BOOLEAN IsMoved(UINT8 Type) {
  if (Type == REGION_TYPE_PRIVATE_MAP) {
    return gSettings.Others.EnablePrivateRegionMovement == 1;
  }
  return gSettings.Others.EnableProtectionRegionMovement == 1;
}

// Bytes of a BVDT entry; a malformed one that ends before it starts has
// none.
UINT32 BvdtLength(UINT32 Index) {
  UINT32 start = gBvdtRomMap.Start[Index];
  UINT32 end = gBvdtRomMap.End[Index];
  return end < start ? 0 : end - start + 1;
}

VOID SumSizes(UINT8 Type, const PLATFORM_LIST* List, UINT64* Platform, UINT64* Bvdt) {
  *Platform = 0;
  *Bvdt = 0;
  for (UINT32 i = 0; i < BvdtCount(); i++) {
    if (gBvdtRomMap.Type[i] == Type) {
      *Bvdt += BvdtLength(i);
    }
  }
  for (UINT32 i = 0; i < List->Count; i++) {
    if (List->Entries[i].Type == Type) {
      *Platform += List->Entries[i].Size;
    }
  }
}

VOID ReportTooSmall(UINT8 Type, UINT32 Platform, UINT32 Bvdt) {
  if (Type == REGION_TYPE_PRIVATE_MAP) {
    const CHAR16 text[] = u"Platform private region size = 0x%08X\nBVDT private region size = 0x%08X\nSize not enough\n";
    Print(text, Platform, Bvdt);
    DebugMessage(4, text, Platform, Bvdt);
    return;
  }
  const CHAR16 text[] = u"Platform type 0x%02X protect region size = 0x%08X\n BVDT type 0x%02X protect region\n";
  Print(text, (UINT32)Type, Platform, (UINT32)Type);
  DebugMessage(4, text, (UINT32)Type, Platform, (UINT32)Type);
}

// The next entry of Type at or after From in the BVDT ROM map (Count when
// none).
UINT32 NextBvdt(UINT8 Type, UINT32 From) {
  while (From < BvdtCount() && gBvdtRomMap.Type[From] != Type) {
    From++;
  }
  return From;
}

UINT32 NextPlatform(UINT8 Type, const PLATFORM_LIST* List, UINT32 From) {
  while (From < List->Count && List->Entries[From].Type != Type) {
    From++;
  }
  return From;
}

// Fills the BVDT places of Type, in order, with the platform's regions of
// Type, in order. Every place must lie inside the image.
BOOLEAN CopyType(UINT8 Type, const PLATFORM_LIST* List, UINT8* Image, UINT32 ImageLength) {
  UINT32 romBase = GetRomBase();
  UINT32 d = NextBvdt(Type, 0);
  UINT32 dUsed = 0;
  for (UINT32 s = NextPlatform(Type, List, 0); s < List->Count; s = NextPlatform(Type, List, s + 1)) {
    UINT32 source = List->Entries[s].Start;
    UINT32 sLeft = List->Entries[s].Size;
    while (sLeft > 0) {
      while (d < BvdtCount() && dUsed == BvdtLength(d)) {
        d = NextBvdt(Type, d + 1);
        dUsed = 0;
      }
      if (d >= BvdtCount()) {
        TraceExit(kName, u"No BVDT place left");
        return FALSE;
      }
      UINT32 dLeft = BvdtLength(d) - dUsed;
      UINT32 piece = dLeft < sLeft ? dLeft : sLeft;
      UINT32 offset = gBvdtRomMap.Start[d] + dUsed - romBase;
      if (gBvdtRomMap.Start[d] < romBase || offset > ImageLength || piece > ImageLength - offset) {
        Print(u"BVDT region 0x%08X is outside the image\n", gBvdtRomMap.Start[d]);
        TraceExit(kName, u"BVDT region outside the image");
        return FALSE;
      }
      if (!ReadRomRange(source, piece, Image + offset)) {
        TraceExit(kName, u"Read ROM failed");
        return FALSE;
      }
      source += piece;
      sLeft -= piece;
      dUsed += piece;
    }
  }
  return TRUE;
}
}  // namespace

BOOLEAN DoRegionMovement(UINT8* Image, UINT32 ImageLength) {
  TraceEnter(kName);
  if (Image == NULL) {
    TraceExit(kName, u"Input buffer is NULL");
    return FALSE;
  }
  PLATFORM_LIST list = {NULL, 0};
  if (!BuildPlatformList(&list)) {
    Print(u"Error: Allocate memory for region movement failed.\r\n");
    TraceExit(kName, u"Allocate memory failed");
    return FALSE;
  }
  if (gBvdtRomMap.Count == 0) {
    ReleaseMemory(&list.Entries);
    TraceExit(kName, u"BVDT is empty");
    return FALSE;
  }
  SMI_ApHookPoint(AP_HOOK_START_READ_ROM);
  DebugMessage(4, u"Type |Platfrom size|  BVDT size  |\n");
  UINT32 count = BvdtCount();
  for (UINT32 i = 0; i < count; i++) {
    UINT8 type = gBvdtRomMap.Type[i];
    if (!IsMoved(type)) {
      continue;
    }
    UINT64 platform = 0;
    UINT64 bvdt = 0;
    SumSizes(type, &list, &platform, &bvdt);
    DebugMessage(4, u"0x%02X |0x%08X   |0x%08X   |\n", (UINT32)type, (UINT32)platform, (UINT32)bvdt);
    if (bvdt < platform) {
      ReportTooSmall(type, (UINT32)platform, (UINT32)bvdt);
      ReleaseMemory(&list.Entries);
      PauseForKey();
      TraceExit(kName, u"Size not enough");
      return FALSE;
    }
    if (!CopyType(type, &list, Image, ImageLength)) {
      ReleaseMemory(&list.Entries);
      return FALSE;
    }
  }
  ReleaseMemory(&list.Entries);
  TraceExit(kName, NULL);
  return TRUE;
}

BOOLEAN ReadRomRange(UINT32 Address, UINT32 Length, UINT8* Destination) {
  UINT32 blockSize = GetBlockSize();
  if (Destination == NULL || (Length > 0 && blockSize == 0)) {
    return FALSE;
  }
  while (Length > 0) {
    UINT32 piece = Length < blockSize ? Length : blockSize;
    if (!SMI_ReadRom(Address, piece, Destination, NULL)) {
      return FALSE;
    }
    Address += piece;
    Destination += piece;
    Length -= piece;
  }
  return TRUE;
}
