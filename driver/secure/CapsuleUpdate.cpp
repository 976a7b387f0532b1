// The capsule path of the shell flow: the sizes of the BIOS image a
// capsule carries checked against the flash part, then the capsule handed
// to the BIOS (secure platform) or that image flashed by the legacy
// engine.
#include "base/UefiLib.h"
#include "driver/companion/Ec.h"
#include "driver/companion/Me.h"
#include "driver/core/Debug.h"
#include "driver/core/PayloadFormat.h"
#include "driver/engine/BlockModelCheck.h"
#include "driver/engine/Plan.h"
#include "driver/policy/Identity.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/secure/BlockTable.h"
#include "driver/secure/Capsule.h"
#include "driver/secure/CapsuleCalls.h"

namespace {
const CHAR16 kName[] = u"FuncUpdate_via48h";
constexpr UINT32 kSummaryBiosSlot = 1;

BOOLEAN Fail(const CHAR16* Reason) { return TraceReturn(kName, Reason, FALSE); }

// The capsule's BIOS image start for 17h, when it holds a whole request.
const UINT8* DescriptorOf(UINT32 BiosLength) {
  return BiosLength >= EXTERNAL_REQUEST_SIZE ? gCapsule.BiosData : NULL;
}

// A region image needs the BIOS's descriptor regions to be checked against.
BOOLEAN CheckRegionSize(UINT32 BiosLength) {
  if (!HasExternalRegionMap()) {
    Print(u"Error: Size not match!\r\n ROM Size = 0x%x\r\n File Size = 0x%x\r\n", GetRomSize(), BiosLength);
    return FALSE;
  }
  if (!GetExternalRegionMaps(DescriptorOf(BiosLength))) {
    return FALSE;
  }
  EXTERNAL_REGION_SUMMARY summary = {};
  GetCurrentRegionSummary(&summary);
  DebugMessage(0, u" region Secure\r\n-----+------\r\n  17h  0x%x\r\n   FD  0x%x\r\n",
               summary.Slot[kSummaryBiosSlot].Size, BiosLength);
  return CheckRegionImageSize(BiosLength);
}

// An entire image: a BIOS that keeps descriptor regions is shown the new
// descriptor.
BOOLEAN CheckEntireSize(UINT32 BiosLength) {
  DebugMessage(0, u" entire Secure\r\n-----+------\r\n  13h  0x%x\r\n   FD  0x%x\r\n", GetRomSize(), BiosLength);
  if (!HasExternalRegionMap()) {
    return TRUE;
  }
  return GetExternalRegionMaps(DescriptorOf(BiosLength));
}

// The BIOS takes the capsule in at most SECURE_MAX_BLOCKS blocks; a
// larger one is refused before anything reaches it.
BOOLEAN FitsBlockTable(UINT32 Length) {
  if (Length <= SECURE_MAX_FILE_SIZE) {
    return TRUE;
  }
  Print(u"Error: Capsule size 0x%x exceeds the 0x%x bytes the BIOS can take.\r\n", Length, SECURE_MAX_FILE_SIZE);
  return FALSE;
}
}  // namespace

BOOLEAN FuncUpdate_via48h(const UINT8* Capsule, UINT32 Length) {
  TraceEnter(kName);
  DebugMessage(0, u" Capsule size 0x%x\r\n", Length);
  if (Capsule == NULL || !gCapsule.BiosFound) {
    return Fail(u"Input buffer is NULL");
  }
  const BOOLEAN secure = IsSecurePlatform();
  if (secure && !FitsBlockTable(Length)) {
    return Fail(u"Capsule too large");
  }
  const UINT32 biosLength = gCapsule.BiosSize;
  DebugMessage(4, u"===== Secure FD Hdr =====\r\n");
  DumpHex(gCapsule.BiosData - PAYLOAD_HEADER_LENGTH, PAYLOAD_HEADER_LENGTH);
  if (!gCapsule.NativeMeOnly) {
    if (gCapsule.EcInCapsule) {
      if (!FuncChk_SizeEC(gCapsule.EcSize)) {
        return Fail(u"FuncChk_SizeEC failed");
      }
      DebugMessage(4, u"===== Secure EC Info =====\r\n");
      if (!SetEcImage(gCapsule.EcData, gCapsule.EcSize)) {
        return Fail(u"FuncChk_SizeEC failed");
      }
    }
    if (GetRomSize() > biosLength) {
      if (!CheckRegionSize(biosLength)) {
        return Fail(u"FuncSize_region48h failed");
      }
    } else if (!CheckEntireSize(biosLength)) {
      return Fail(u"FuncSize_entire48h failed");
    }
    // The exchange reads the image; a region image is shorter than the ROM.
    const UINT32 checked = biosLength < GetRomSize() ? biosLength : GetRomSize();
    if (!IsPlatformNameCheckRequired() && !SMI_SkipModelCheckVerify(gCapsule.BiosData, checked)) {
      return Fail(u"Skip model check verify failed");
    }
  }
  if (secure) {
    if (!UpdateOemMe()) {
      return Fail(u"Update OEM ME failed");
    }
    TraceExit(kName, u"via 48h or via ESP");
    return FlashCapsule(Capsule, Length);
  }
  TraceExit(kName, u"via 15h");
  return FuncUpdate_via15h(gCapsule.BiosData, biosLength);
}
