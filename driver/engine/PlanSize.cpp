/*
 * Checks that a legacy image fits the ROM or the selected regions and fills the staging image that
 * the block engine writes. gUpdatePlan holds that image, ROM size plus STAGING_IMAGE_SLACK bytes,
 * allocated by AllocateStagingImage. FuncSize_entire and FuncSize_region split an EC part off the
 * front of the file, check it with FuncChk_SizeEC and pass it to SetEcImage. They then copy the
 * BIOS part into staging, reserve blocks, and read back from flash the bytes that must stay. The
 * staging image must be allocated before either of them runs.
 */
#include "base/BaseMemory.h"
#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/cmdline/Options.h"
#include "driver/companion/Ec.h"
#include "driver/core/Debug.h"
#include "driver/engine/Plan.h"
#include "driver/engine/Protect.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RegionNames.h"
#include "driver/secure/Capsule.h"

UPDATE_PLAN_STATE gUpdatePlan;

VOID ResetUpdatePlan() { gUpdatePlan = UPDATE_PLAN_STATE{}; }

VOID ReleaseUpdatePlan() {
  FreePool(gUpdatePlan.Staging);
  // Both fields are cleared, so the old pointer is not used again.
  ResetUpdatePlan();
}

BOOLEAN AllocateStagingImage() {
  ReleaseUpdatePlan();
  UINT32 romSize = GetRomSize();
  UINT32 length = romSize + STAGING_IMAGE_SLACK;
  // The check length < romSize catches a sum that wraps UINT32 when the ROM size is within 4096
  // bytes of 4 GiB.
  UINT8* staging = length < romSize ? NULL : (UINT8*)AllocateZeroPool(length);
  if (staging == NULL) {
    Print(u"Error: Allocate memory for updating failed. (0x%x)\r\n", romSize);
    return FALSE;
  }
  gUpdatePlan.Staging = staging;
  gUpdatePlan.StagingLength = length;
  return TRUE;
}

namespace {
VOID PrintSizeMismatch(UINT32 EcSize) {
  Print(u"Error: Size not match!\r\n ROM Size = 0x%x\r\n File (with EC) Size = %dK\r\n", GetRomSize(), EcSize / 1024);
}
}  // namespace

BOOLEAN FuncChk_SizeEC(UINT32 EcSize) {
  UINT8 ecb = GetOption(OptionEcb);
  UINT8 ecbp = gOptions.ForceTypeTable[FORCE_TYPE_ECBP];
  UINT8 eob = GetOption(OptionEob);
  DebugMessage(0, u" FuncChk_SizeEC\r\n-----+---------\r\n   EC  %dK\r\n /ecb  %d\r\n/ecbp  %d\r\n /eob  %d\r\n",
               EcSize / 1024, (UINT32)ecb, (UINT32)ecbp, (UINT32)eob);
  // An EC part larger than 2 MiB is refused before any option is looked at.
  if (EcSize > EC_PART_MAX_SIZE) {
    return FALSE;
  }
  BOOLEAN ecFlagged = ecb != 0 || ecbp != 0 || eob != 0;
  if (EcSize != 0) {
    // An EC image inside the capsule only needs the size check; no EC option is required.
    if (IsEcInCapsule(NULL)) {
      return SMI_CheckEcPartSize(EcSize);
    }
    // Without an EC option the bytes in front of the BIOS image are taken
    // for a wrong file, not for an EC image.
    if (!ecFlagged) {
      PrintSizeMismatch(EcSize);
      return FALSE;
    }
    return SMI_CheckEcPartSize(EcSize);
  }
  // An EC option with no EC bytes is a mismatch, printed with an EC size of 0K.
  if (ecFlagged) {
    PrintSizeMismatch(0);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN FuncSize_entire(const UINT8* Image, UINT32 Size) {
  UINT32 romSize = GetRomSize();
  if (Size < romSize || gUpdatePlan.Staging == NULL || romSize > gUpdatePlan.StagingLength) {
    return FALSE;
  }
  // A ROM of 0x800000 and a file of 0x820000 give an EC part of 0x20000, printed as 128K.
  UINT32 ecSize = Size - romSize;
  DebugMessage(0, u" entire Legacy\r\n-----+------\r\n  13h  0x%x\r\n   FD  0x%x\r\n   EC  %dK", romSize, Size, ecSize / 1024);
  if (!FuncChk_SizeEC(ecSize)) {
    return FALSE;
  }
  // The EC part waits in the EC image buffer for the EC update after the
  // BIOS; the BIOS image follows it.
  if (ecSize != 0 && !SetEcImage(Image, ecSize)) {
    return FALSE;
  }
  CopyMem(gUpdatePlan.Staging, Image + ecSize, romSize);
  // With no region selected, the whole ROM image is written, apart from what SetRsvd_13h leaves
  // out.
  if (GetRegionSelection() == 0) {
    return SetRsvd_13h();
  }
  ReserveLeftOutRegions();
  // The order matters: reservations come first, and KeepUnselectedBytes reads only for blocks
  // still to be written. If SetRsvd_13h fails, no flash read is made.
  return SetRsvd_13h() && KeepUnselectedBytes(gUpdatePlan.Staging, gUpdatePlan.StagingLength);
}

BOOLEAN FuncSize_region(const UINT8* Image, UINT32 Size) {
  UINT8 selection = GetRegionSelection();
  if (selection == 0) {
    Print(u"Error: Size not match!\r\n ROM Size = 0x%x\r\n File Size = 0x%x\r\n", GetRomSize(), Size);
    return FALSE;
  }
  EXTERNAL_REGION_SLOT bios = {};
  UINT32 biosSize = GetCurrentExternalRegion(EXTERNAL_REGION_BIOS, &bios) ? bios.Size : 0;
  // An image smaller than the BIOS region has no EC part: the region check
  // reports the mismatch.
  UINT32 ecSize = (selection & REGION_SELECT_BIOS) != 0 && Size > biosSize ? Size - biosSize : 0;
  DebugMessage(0, u" BIOS region (TELUX) = 0x%x\r\n Input image size    = 0x%x\r\n EC size             = %dK\r\n", biosSize,
               Size, ecSize / 1024);
  // The region size check sees the image without its EC part.
  if (!FuncChk_SizeEC(ecSize) || !CheckRegionImageSize(Size - ecSize)) {
    return FALSE;
  }
  if (ecSize != 0 && !SetEcImage(Image, ecSize)) {
    return FALSE;
  }
  if (!PlaceRegionImage(gUpdatePlan.Staging, gUpdatePlan.StagingLength, Image + ecSize, Size - ecSize)) {
    return FALSE;
  }
  ReserveLeftOutRegions();
  ReserveBlocksOutsideRegions();
  // Blocks are reserved before either Keep step reads from flash, and the reads stop at the first
  // failure, before any write.
  return SetRsvd_13h() && KeepUnselectedBytes(gUpdatePlan.Staging, gUpdatePlan.StagingLength) &&
         KeepBytesOutsideRegions(gUpdatePlan.Staging, gUpdatePlan.StagingLength);
}
