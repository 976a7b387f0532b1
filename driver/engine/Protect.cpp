// The protection policy: which regions stay reserved in the block table.
#include "driver/engine/Protect.h"

#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/PoolMemory.h"
#include "driver/rom/Bvdt.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RegionNames.h"
#include "driver/rom/RomMaps.h"
#include "driver/smi/Platform.h"

namespace {
// A type counts as forced when the command-line table marks it. For types below FORCE_FLASH_TYPES,
// the ForceFlash settings can also mark it. A forced type is left out of the reservation.
BOOLEAN IsTypeForced(UINT8 Type) {
  if (gOptions.ForceTypeTable[Type] == 1) {
    return TRUE;
  }
  return Type < FORCE_FLASH_TYPES && gSettings.ForceFlash.Type[Type] == 1;
}

// A map that could not be copied is not an empty map: without it the
// update would run over the regions it names.
BOOLEAN TakeMaps(UINT32* PrivateCount, PRIVATE_MAP_ENTRY** PrivateMap, UINT32* ProtectionCount,
                 PROTECTION_MAP_ENTRY** ProtectionMap) {
  // The image's BVDT ROM map replaces the platform maps only when the settings ask for it and one
  // was found. The callee's success flag is passed back unchanged.
  if (gSettings.ForceFlash.UseBvdtRomMap == 1 && IsBvdtRomMapFound()) {
    return GetBvdtRomMap(PrivateCount, PrivateMap, ProtectionCount, ProtectionMap);
  }
  return CopyPlatformRomMaps(PrivateCount, PrivateMap, ProtectionCount, ProtectionMap);
}

// Prints the copy-failure text and closes the trace with Reason. It returns FALSE so callers can
// return its result directly.
BOOLEAN FailProtection(const CHAR16* Name, const CHAR16* Reason) {
  Print(PROTECTION_MAP_COPY_FAILED_TEXT);
  TraceExit(Name, Reason);
  return FALSE;
}

VOID ReserveProtectionRegions(const PROTECTION_MAP_ENTRY* Map, UINT32 Count) {
  DebugMessage(4, u" Protection Region Map\r\n----------+-----+----------\r\n");
  for (UINT32 i = 0; i < Count; i++) {
    UINT8 type = Map[i].Type;
    // A forced entry is only logged as Skip. Every other entry has its whole range marked
    // reserved.
    if (IsTypeForced(type)) {
      DebugMessage(4, u"   Skip   | %02xh | %s\r\n", (UINT32)type, GetRegionTypeName(type));
      continue;
    }
    DebugMessage(4, u" Reserved | %02xh | %s\r\n", (UINT32)type, GetRegionTypeName(type));
    MarkRegionBlocks(Map[i].Start, Map[i].Size, BLOCK_STATUS_RESERVED);
  }
}
}  // namespace

BOOLEAN SetRsvd_13h() {
  const CHAR16 name[] = u"SetRsvd_13h";
  TraceEnter(name);
  // Used only at the end, to reserve NV storage when no option or setting releases it.
  BOOLEAN secureBoot = IsSecureBootSupport();

  UINT32 privateCount = 0;
  UINT32 protectionCount = 0;
  PRIVATE_MAP_ENTRY* privateMap = NULL;
  PROTECTION_MAP_ENTRY* protectionMap = NULL;
  if (!TakeMaps(&privateCount, &privateMap, &protectionCount, &protectionMap)) {
    return FailProtection(name, u"Copy ROM map failed");
  }
  // The tables show the stored platform map for a NULL map: an empty map
  // of the image must show as empty.
  const PRIVATE_MAP_ENTRY noPrivate = {};
  const PROTECTION_MAP_ENTRY noProtection = {};
  ShowPrivateRegionMap(privateMap != NULL ? privateMap : &noPrivate, privateCount, RomMapInDebugLog);
  ShowProtectionRegionMap(protectionMap != NULL ? protectionMap : &noProtection, protectionCount, RomMapInDebugLog);

  // These steps only zero the counts, so the loops below see no entries, while both maps are still
  // released afterwards. ALP clears both lists, ALL and protection movement clear the protection
  // list, and private movement clears the private list. Example: EnablePrivateRegionMovement = 1
  // with three private entries leaves privateCount at 0, so none of the three is reserved.
  if (IsAlpAllowedByBios() == 1 && (gSettings.ForceFlash.ALP == 1 || GetOption(OptionAlp) == 1)) {
    privateCount = 0;
    protectionCount = 0;
    DebugMessage(4, u"ALP enable\r\n");
  }
  if (GetOption(OptionAll) == 1 || gSettings.ForceFlash.ALL == 1) {
    protectionCount = 0;
    DebugMessage(4, u" Force flash all protect region\r\n");
  }
  if (gSettings.Others.EnableProtectionRegionMovement == 1) {
    protectionCount = 0;
    DebugMessage(4, u" EnableProtectionRegionMovement = 1\r\n");
  }
  if (gSettings.Others.EnablePrivateRegionMovement == 1) {
    privateCount = 0;
    DebugMessage(4, u" EnablePrivateRegionMovement = 1\r\n");
  }

  for (UINT32 i = 0; i < privateCount; i++) {
    UINT32 start = privateMap[i].Start;
    // Example: Start 0xFFE00000 with Size 0x10000 logs 0xFFE00000 ~ 0xFFE0FFFF.
    DebugMessage(4, u"Protect private region (%08X ~ %08X)\r\n", start, start + privateMap[i].Size - 1);
    MarkRegionBlocks(start, privateMap[i].Size, BLOCK_STATUS_RESERVED);
  }
  ReserveProtectionRegions(protectionMap, protectionCount);
  ReleaseMemory(&privateMap);
  ReleaseMemory(&protectionMap);

  // Comes after the map reservations, so the NV storage status set here is the last one set on
  // those blocks. With no NV option or setting and no secure boot, NV storage keeps what the maps
  // gave it.
  BOOLEAN marked = TRUE;
  if (GetOption(OptionUnvs) == 1 || gSettings.SecurityFlashFactoryUpdate.UpdateNvStorage == 1 ||
      gSettings.Others.EnableProtectionRegionMovement == 1) {
    DebugMessage(4, u"update region NV |enable|\r\n");
    marked = SetTypeReserve_1Eh(PROTECT_TYPE_NV_STORAGE, 0);
  } else if (secureBoot) {
    marked = SetTypeReserve_1Eh(PROTECT_TYPE_NV_STORAGE, BLOCK_STATUS_RESERVED);
  }
  // The factory copy is released only when the NV step succeeded. A failed NV step skips it and
  // falls through to the error below.
  if (marked && (GetOption(OptionUfc) == 1 || gSettings.SecurityFlashFactoryUpdate.UpdateFactoryCopy == 1)) {
    marked = SetTypeReserve_1Eh(PROTECT_TYPE_FACTORY_COPY, 0);
  }
  if (!marked) {
    return FailProtection(name, u"Copy whole ROM map failed");
  }
  TraceExit(name, NULL);
  return TRUE;
}

BOOLEAN SetTypeReserve_1Eh(UINT8 Type, UINT8 Status) {
  const CHAR16 name[] = u"SetTypeReserve_1Eh";
  TraceEnter(name);
  // The count is a UINT8, so at most 255 whole-map entries are scanned.
  UINT8 count = 0;
  WHOLE_MAP_RAW_ENTRY* entries = NULL;
  GetWholeRomMapEntries(&count, &entries);
  // Tested before the NULL check: a map with no entries is success with nothing marked, not an
  // allocation failure.
  if (count == 0) {
    TraceExit(name, u"Count is 0");
    return TRUE;
  }
  if (entries == NULL) {
    TraceExit(name, u"Allocate memory failed");
    return FALSE;
  }
  for (UINT32 i = 0; i < count; i++) {
    if (entries[i].Type != Type) {
      continue;
    }
    MarkRegionBlocks(entries[i].Start, entries[i].Size, Status);
    // Only the log text depends on Status. The block marking is the same call either way.
    DebugMessage(4, Status == BLOCK_STATUS_RESERVED ? u" Protect [%02Xh] 0x%08X size 0x%08X\r\n" : u" Unprotect [%02Xh] 0x%08X size 0x%08X\r\n",
                 (UINT32)Type, entries[i].Start, entries[i].Size);
  }
  ReleaseMemory(&entries);
  TraceExit(name, NULL);
  return TRUE;
}
