// The containers the driver carries: seven slots pointing at container
// headers inside the driver's own loaded image (data used in place). A slot
// whose container is absent points at an empty container of its own.
#pragma once
#include "driver/core/PayloadFormat.h"
#include "uefi/Uefi.h"

enum PAYLOAD_SLOT {
  PayloadSlotBiosImage,
  PayloadSlotIniImage,
  PayloadSlotEcImage,
  PayloadSlotMeImage,
  PayloadSlotOemId,
  PayloadSlotPfatHeader,
  PayloadSlotPfatCertificate,
  PayloadSlotCount
};

#define PAYLOAD_OPTIONAL_SLOTS (PayloadSlotCount - PayloadSlotEcImage)

struct PAYLOAD_STATE {
  UINT8* Slots[PayloadSlotCount] = {};
  // Blank containers for absent optional payloads: 16 spaces, lengths 0.
  // Writable: the signature listing writes the real tag texts into them.
  UINT8 Empty[PAYLOAD_OPTIONAL_SLOTS][PAYLOAD_HEADER_LENGTH] = {};
};

extern PAYLOAD_STATE gPayloads;

VOID ResetPayloadState();

// Fills the slots from the driver's own loaded image.
BOOLEAN InitialModuleVariable(EFI_HANDLE ImageHandle);

// Fills the slots from an image already in memory (Size bytes at Image).
// The scan covers the bytes from the last section's data to the end.
BOOLEAN LocatePayloads(UINT8* Image, UINTN Size);

UINT8* PayloadContainer(PAYLOAD_SLOT Slot);
UINT8* PayloadData(PAYLOAD_SLOT Slot);
UINT32 PayloadLength(PAYLOAD_SLOT Slot);

// Writes the real tag texts into the slots' containers (blank ones get
// theirs) and logs each slot's tag, in slot order.
VOID ShowPayloadSignatures();

BOOLEAN IsEcImagePresent();
BOOLEAN IsMeImagePresent();
BOOLEAN IsNativeMeOnly();
BOOLEAN IsPfatImagePresent();

// Searches Buffer for one tag; on success Offset is the tag's offset and
// TagLength is 16.
BOOLEAN SearchBiosImageTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength);
BOOLEAN SearchIniImageTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength);
BOOLEAN SearchEcImageTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength);
BOOLEAN SearchMeImageTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength);
BOOLEAN SearchPfatHeaderTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength);
BOOLEAN SearchPfatCertificateTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength);

// Loads the INI container of another image (Length bytes at Image) as the
// configuration, without [MULTI_FD], after deleting FlashINISettings: that
// image's own settings win. FALSE when the image has no INI container, its
// container reaches past the image's end, or the text cannot be copied.
BOOLEAN LoadImageIni(const UINT8* Image, UINTN Length);
