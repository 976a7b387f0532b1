// Planning of a legacy (15h) update: which flash-descriptor regions it
// covers, whether the image fits the ROM or those regions (an EC part may
// ride in front of the BIOS), the staging image the block engine writes,
// the announcements to the BIOS around the write, and the -e command that
// writes a fixed range of a file to a fixed address.
#pragma once
#include "uefi/UefiBaseType.h"

// The staging image is the ROM size plus this much.
#define STAGING_IMAGE_SLACK 4096
// The most an EC part in front of the BIOS image may hold.
#define EC_PART_MAX_SIZE 0x200000
// A -e file must be a whole number of these.
#define COMMAND_E_FILE_ALIGNMENT 0x10000

struct UPDATE_PLAN_STATE {
  // Byte n belongs at ROM base + n; StagingLength bytes of pool memory.
  UINT8* Staging = nullptr;
  UINT32 StagingLength = 0;
};

extern UPDATE_PLAN_STATE gUpdatePlan;

VOID ResetUpdatePlan();
// Unload: gives the staging image back.
VOID ReleaseUpdatePlan();
// A new zeroed staging image of ROM size + STAGING_IMAGE_SLACK in place of
// the last one; FALSE (with the console text) when memory is short.
BOOLEAN AllocateStagingImage();

// The region selection (REGION_SELECT_*) from the options and [Region].
VOID SetStatus_region();
UINT8 GetRegionSelection();
VOID ClearMeSelection();
// With [UpdateOEMME] MEFileName set the OEM's tool writes the ME region:
// the selection loses it.
VOID LeaveMeRegionToOemTool();

// EcSize: the bytes in front of the BIOS image.
BOOLEAN FuncChk_SizeEC(UINT32 EcSize);
// Every selected region must have the new image's size (the ME may be
// larger unless it is an Ignition ME).
BOOLEAN CheckRegionImageSize(UINT32 Size);
// Copies Image to the staging image at the first selected region of
// Descriptor, GbE, BIOS, ME; nothing when none is selected. FALSE when the
// image would run past the staging image.
BOOLEAN PlaceRegionImage(UINT8* Staging, UINT32 StagingLength, const UINT8* Image, UINT32 Size);
// The blocks of the regions the update leaves out are reserved
// (ReserveUnselectedRegions: every block that starts inside one), but a
// block that also holds bytes of a region the update writes: left
// reserved, that region's bytes in it would stay old while the update
// reports success. KeepUnselectedBytes then keeps the left-out bytes of
// such a block.
VOID ReserveLeftOutRegions();
// Every block to be written that holds bytes of a region the update
// leaves out (it shares the block with a region the update writes) gets
// those bytes read from the flash into Staging, so that the write changes
// nothing of the left-out region. A read the BIOS refuses for a locked ME
// keeps the block instead. FALSE when a read fails: the update must stop
// before its first write.
BOOLEAN KeepUnselectedBytes(UINT8* Staging, UINT32 StagingLength);
// A region image fills only its region of the staging image: the blocks
// that start outside every descriptor region are reserved, unless they
// hold bytes of a region the update writes (a region that starts inside
// such a block would otherwise keep its old first bytes).
VOID ReserveBlocksOutsideRegions();
// Every block to be written gets its bytes outside every descriptor
// region read from the flash into Staging, which holds the region image
// alone: they would be written with zeros. FALSE when a read fails.
BOOLEAN KeepBytesOutsideRegions(UINT8* Staging, UINT32 StagingLength);
// The image covers the whole ROM, with an optional EC part in front.
BOOLEAN FuncSize_entire(const UINT8* Image, UINT32 Size);
// The image covers the selected regions.
BOOLEAN FuncSize_region(const UINT8* Image, UINT32 Size);

// The new image's BVDT ROM map is needed: the protection policy takes it
// in place of the platform's maps, or regions are moved into it.
BOOLEAN IsBvdtRomMapRequired();

// The shell flow's update.
BOOLEAN FuncUpdate_via15h(const UINT8* Image, UINT32 Size);
// The embedded-image flow's update.
BOOLEAN EfiUpdate_via15h(const UINT8* Image, UINT32 Size);

// -e: the range of File the option names written block by block.
BOOLEAN IsValidCommand_e(const UINT8* File, UINT32 FileSize);
