/*
 * Runs a ROM update through the 15h path in two flows. Both allocate the staging image, read the
 * external region maps when a region is selected or the image is shorter than the ROM, plan the
 * staging image by size, move regions, write the image, report the outcome to the after-flash hook
 * and set the pending completion to entire. The Func flow also loads the BVDT ROM map when needed,
 * asks for a model-check skip and runs the OEM ME tool. The EFI flow first calls the before-flash
 * hook, checks the ME lock and waits after writing. In both flows the first failure ends the flow
 * and its reason goes into the exit trace.
 */
#include "base/MemoryAllocation.h"
#include "base/UefiLib.h"
#include "driver/companion/Me.h"
#include "driver/config/Settings.h"
#include "driver/core/Debug.h"
#include "driver/core/KeyWait.h"
#include "driver/core/Timer.h"
#include "driver/engine/BlockEngine.h"
#include "driver/engine/BlockModelCheck.h"
#include "driver/engine/Plan.h"
#include "driver/engine/RegionMove.h"
#include "driver/flows/Completion.h"
#include "driver/policy/Identity.h"
#include "driver/policy/Permission.h"
#include "driver/rom/Bvdt.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/rom/RegionNames.h"
#include "driver/smi/ReadWriteRom.h"

namespace {
// The EFI flow waits this long after writing, whether or not the write succeeded. The second value
// is the pause after the locked-ME warning.
constexpr UINT32 kAfterFlashDelayMs = 2000;
constexpr UINT32 kMeLockedDelayMs = 100;

BOOLEAN IsRegionMovementOn() {
  return gSettings.Others.EnableProtectionRegionMovement == 1 || gSettings.Others.EnablePrivateRegionMovement == 1;
}

// Fails with the exit trace's reason, or NULL on success.
const CHAR16* ReadRegionMaps(const UINT8* Image, UINT32 Size) {
  // The image is passed only when it is at least EXTERNAL_REQUEST_SIZE bytes; otherwise NULL goes
  // in its place.
  if (GetRegionSelection() != 0 || Size < GetRomSize()) {
    if (!GetExternalRegionMaps(Size >= EXTERNAL_REQUEST_SIZE ? Image : NULL)) {
      return u"Get Intel region map failed";
    }
  }
  return NULL;
}

// An image shorter than the ROM is planned as regions. A full-size or larger image is planned as
// the entire ROM.
const CHAR16* PlanImage(const UINT8* Image, UINT32 Size) {
  if (Size < GetRomSize()) {
    return FuncSize_region(Image, Size) ? NULL : u"FuncSize_region failed";
  }
  return FuncSize_entire(Image, Size) ? NULL : u"FuncSize_entire failed";
}

// Writes the staging image and tells the BIOS how it went.
BOOLEAN WriteStagingImage() {
  // The after-flash hook hears the outcome even when the write fails. The hook's own result is not
  // checked.
  BOOLEAN written = WriteImageBlocks(gUpdatePlan.Staging, gUpdatePlan.StagingLength);
  SMI_OemOdmCustom2(CUSTOMIZATION_2_AFTER_FLASH,
                    written ? CUSTOMIZATION_2_STATUS_SUCCESS : CUSTOMIZATION_2_STATUS_FAILURE);
  return written;
}

BOOLEAN BeginUpdate(const CHAR16* Name) {
  TraceEnter(Name);
  // Allocated first, so a shortage of memory fails before any map is read or hook is called.
  if (!AllocateStagingImage()) {
    TraceExit(Name, u"Allocate memory failed");
    return FALSE;
  }
  return TRUE;
}

BOOLEAN MoveRegions(const CHAR16* Name) {
  // Movement counts as success when neither movement setting is on.
  if (!IsRegionMovementOn() || DoRegionMovement(gUpdatePlan.Staging, gUpdatePlan.StagingLength)) {
    return TRUE;
  }
  TraceExit(Name, u"Region movement failed");
  return FALSE;
}

// After a successful write the pending completion says the whole update
// is done.
BOOLEAN Finish(const CHAR16* Name) {
  // COMPLETION_UNCHANGED leaves the action to what SetStatus_16h derives from settings and
  // options. Only the status becomes entire.
  SetStatus_16h(COMPLETION_UNCHANGED, COMPLETION_STATUS_ENTIRE);
  TraceExit(Name, NULL);
  return TRUE;
}

// Embedded flow: a locked ME region is left out of a whole-ROM update.
// FALSE when the read that tells cannot be made: whether the region may
// be written is then unknown.
BOOLEAN CheckMeLocked(UINT32 Size) {
  // Only a whole-ROM image with the ME region selected is checked. An ME region that cannot be
  // found is treated as nothing to check.
  if ((GetRegionSelection() & REGION_SELECT_ME) == 0 || Size != GetRomSize()) {
    return TRUE;
  }
  EXTERNAL_REGION_SLOT me = {};
  if (!GetCurrentExternalRegion(EXTERNAL_REGION_ME, &me)) {
    return TRUE;
  }
  UINT32 address = GetRomBase() + me.Offset;
  DebugMessage(4, u"verify status | ME| 0x%x\r\n", address);
  UINT32 blockSize = GetBlockSize();
  UINT8* block = (UINT8*)AllocatePool(blockSize);
  // A failed allocation counts as a failed read. The lock state is asked only after a successful
  // read.
  BOOLEAN read = block != NULL && SMI_ReadRom(address, blockSize, block, NULL);
  FreePool(block);
  if (!read) {
    Print(u"Error: Read ME region failed.\r\n");
    return FALSE;
  }
  if (WasMeReadLocked() != 0) {
    SetMeLocked();
    Print(u"\r                           *** Warning ***\n\r                           ME locked, skip update region ME\n");
    DelayMs(kMeLockedDelayMs);
  }
  return TRUE;
}
}  // namespace

// The BVDT map is also needed whenever region movement is on, because movement takes the new
// places from it.
BOOLEAN IsBvdtRomMapRequired() { return gSettings.ForceFlash.UseBvdtRomMap == 1 || IsRegionMovementOn(); }

BOOLEAN FuncUpdate_via15h(const UINT8* Image, UINT32 Size) {
  const CHAR16* name = u"FuncUpdate_via15h";
  if (!BeginUpdate(name)) {
    return FALSE;
  }
  DebugMessage(0, u" Image Size 0x%x\r\n", Size);
  const CHAR16* reason = ReadRegionMaps(Image, Size);
  // Each later step runs only while reason is still NULL, so the traced reason is the first
  // failure's.
  if (reason == NULL && IsBvdtRomMapRequired() && !LoadBvdtRomMap(Image, Size)) {
    Print(u"Error: Get BVDT ROM map failed\r\n");
    PauseForKey();
    reason = u"Get BVDT ROM map filed";
  }
  if (reason == NULL) {
    reason = PlanImage(Image, Size);
  }
  // When no platform name check is required, the BIOS is asked to skip its model check on the
  // staging image.
  if (reason == NULL && !IsPlatformNameCheckRequired() &&
      !SMI_SkipModelCheckVerify(gUpdatePlan.Staging, GetRomSize())) {
    reason = u"Skip model check failed";
  }
  // The OEM's ME tool writes the ME region itself, before the blocks.
  if (reason == NULL && !UpdateOemMe()) {
    reason = u"Update OEM ME failed";
  }
  if (reason != NULL) {
    TraceExit(name, reason);
    return FALSE;
  }
  // Short-circuits: a failed movement stops before writing, and a failed write skips Finish and
  // returns FALSE.
  return MoveRegions(name) && WriteStagingImage() && Finish(name);
}

BOOLEAN EfiUpdate_via15h(const UINT8* Image, UINT32 Size) {
  const CHAR16* name = u"EfiUpdate_via15h";
  if (!BeginUpdate(name)) {
    return FALSE;
  }
  // The before-flash hook must succeed before any map is read. Its failure ends the flow.
  if (!SMI_OemOdmCustom2(CUSTOMIZATION_2_BEFORE_FLASH, CUSTOMIZATION_2_STATUS_NONE)) {
    TraceExit(name, u"Call OEM ODM customize before flash failed");
    return FALSE;
  }
  DebugMessage(0, u" Image Size 0x%x\r\n", Size);
  const CHAR16* reason = ReadRegionMaps(Image, Size);
  if (reason == NULL && !CheckMeLocked(Size)) {
    reason = u"Check ME lock failed";
  }
  if (reason == NULL) {
    reason = PlanImage(Image, Size);
  }
  if (reason != NULL) {
    TraceExit(name, reason);
    return FALSE;
  }
  if (!MoveRegions(name)) {
    return FALSE;
  }
  BOOLEAN written = WriteStagingImage();
  // The delay runs before the write result is checked, so it happens on failure too.
  DelayMs(kAfterFlashDelayMs);
  if (!written) {
    return FALSE;
  }
  return Finish(name);
}
