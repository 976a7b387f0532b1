/*
 * Finds the payload containers appended to the driver's own loaded image, records where each one
 * starts in gPayloads, and answers lookups of their data and lengths. InitialModuleVariable takes
 * the image from the loaded-image protocol and hands it to LocatePayloads, which scans from the
 * last section's data for the slot tags. The BIOS and INI containers are required, and optional
 * slots left unfound point at space-filled placeholders instead of staying NULL. ResetPayloadState
 * must run first so those placeholders exist.
 */
#include "driver/core/Payloads.h"

#include "base/BaseMemory.h"
#include "base/UefiGlobals.h"
#include "driver/config/OverrideVariable.h"
#include "driver/config/Sources.h"
#include "driver/core/BytePattern.h"
#include "driver/core/Debug.h"

PAYLOAD_STATE gPayloads;

namespace {
// Slot order is also the order in which the tags are compared.
constexpr PAYLOAD_TAG kSlotTags[PayloadSlotCount] = {
    PayloadTagBiosImage, PayloadTagIniImage,   PayloadTagEcImage,         PayloadTagMeImage,
    PayloadTagOemId,     PayloadTagPfatHeader, PayloadTagPfatCertificate,
};

// Logged for each optional payload the driver does not carry.
constexpr const CHAR16* kAbsentPayloadLines[PAYLOAD_OPTIONAL_SLOTS] = {
    u"Capsule not pack EC",          u"Capsule not pack ME",      u"Capsule not pack OEM ID",
    u"Capsule not pack PFAT header", u"Capsule not pack PFAT cer",
};

BOOLEAN SearchTag(PAYLOAD_TAG Tag, const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength) {
  UINT8 tag[PAYLOAD_TAG_LENGTH];
  AssemblePayloadTag(Tag, tag);
  return FindBytePattern(Buffer, Length, tag, PAYLOAD_TAG_LENGTH, Offset, TagLength);
}

// Whether the container whose header is at Offset, with its data, lies
// within the Size bytes at Image.
BOOLEAN ContainerFits(const UINT8* Image, UINTN Size, UINTN Offset) {
  // Offset must not exceed Size, or the subtraction wraps. With Size 100 and Offset 60, 40 bytes
  // remain: the 24-byte header fits, a data length up to 16 passes and 17 fails.
  return Size - Offset >= PAYLOAD_HEADER_LENGTH &&
         PayloadDataLength(Image + Offset) <= Size - Offset - PAYLOAD_HEADER_LENGTH;
}
}  // namespace

VOID ResetPayloadState() {
  gPayloads = PAYLOAD_STATE{};
  for (UINTN i = 0; i < PAYLOAD_OPTIONAL_SLOTS; i++) {
    SetMem(gPayloads.Empty[i], PAYLOAD_TAG_LENGTH, ' ');
  }
}

BOOLEAN LocatePayloads(UINT8* Image, UINTN Size) {
  UINTN start = 0;
  if (!FindLastSectionStart(Image, Size, &start)) {
    return FALSE;
  }
  // Tags are decoded once here, not again at every scan position.
  UINT8 tags[PayloadSlotCount][PAYLOAD_TAG_LENGTH];
  for (UINTN s = 0; s < PayloadSlotCount; s++) {
    AssemblePayloadTag(kSlotTags[s], tags[s]);
  }

  UINTN pos = start;
  while (pos < Size) {
    // Once BIOS, INI and EC are found the scan stops; any optional slot still empty is left for
    // the placeholder step below.
    if (gPayloads.Slots[PayloadSlotBiosImage] != NULL && gPayloads.Slots[PayloadSlotIniImage] != NULL &&
        gPayloads.Slots[PayloadSlotEcImage] != NULL) {
      break;
    }
    UINTN matched = PayloadSlotCount;
    // Compares only where 16 bytes remain, so no compare reads past Size.
    if (Size - pos >= PAYLOAD_TAG_LENGTH) {
      for (UINTN s = 0; s < PayloadSlotCount; s++) {
        if (CompareMem(Image + pos, tags[s], PAYLOAD_TAG_LENGTH) == 0) {
          matched = s;
          break;
        }
      }
    }
    // No tag here: the scan moves on by one byte.
    if (matched == PayloadSlotCount) {
      pos++;
      continue;
    }
    // A container whose header or data would reach past the image is not
    // taken, and nothing after it can be trusted either.
    if (!ContainerFits(Image, Size, pos)) {
      break;
    }
    // The slot points into the loaded image, not at a copy; a later container with the same tag
    // replaces it.
    gPayloads.Slots[matched] = Image + pos;
    // Jumps over header and data: a data length of 0x100 at pos 0x3000 gives the next pos 0x3118.
    pos += PAYLOAD_HEADER_LENGTH + PayloadDataLength(Image + pos);
  }

  if (gPayloads.Slots[PayloadSlotBiosImage] == NULL || gPayloads.Slots[PayloadSlotIniImage] == NULL) {
    return FALSE;
  }
  // Optional slots run from EC onward; s - PayloadSlotEcImage indexes Empty and
  // kAbsentPayloadLines, so both follow the slot order.
  for (UINTN s = PayloadSlotEcImage; s < PayloadSlotCount; s++) {
    if (gPayloads.Slots[s] == NULL) {
      gPayloads.Slots[s] = gPayloads.Empty[s - PayloadSlotEcImage];
      DebugMessage(4, u"%s", kAbsentPayloadLines[s - PayloadSlotEcImage]);
    }
  }
  return TRUE;
}

BOOLEAN InitialModuleVariable(EFI_HANDLE ImageHandle) {
  const CHAR16* name = u"InitialModuleVariable";
  TraceEnter(name);
  EFI_LOADED_IMAGE_PROTOCOL* self = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID**)&self)) || self == NULL ||
      self->ImageSize > (UINTN)-1) {
    TraceExit(name, u"locate LoadedImage protocol failed");
    return FALSE;
  }
  if (!LocatePayloads((UINT8*)self->ImageBase, (UINTN)self->ImageSize)) {
    // The reason names the BIOS image whenever its slot is NULL, which, with slots empty on entry,
    // also covers a PE header that could not be read.
    TraceExit(name, gPayloads.Slots[PayloadSlotBiosImage] == NULL ? u"BIOS image pointer is NULL"
                                                                   : u"ini image pointer is NULL");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}

UINT8* PayloadContainer(PAYLOAD_SLOT Slot) { return gPayloads.Slots[Slot]; }

UINT8* PayloadData(PAYLOAD_SLOT Slot) {
  // Data begins after the 24-byte header; an empty slot gives NULL.
  return gPayloads.Slots[Slot] == NULL ? NULL : gPayloads.Slots[Slot] + PAYLOAD_HEADER_LENGTH;
}

UINT32 PayloadLength(PAYLOAD_SLOT Slot) {
  return gPayloads.Slots[Slot] == NULL ? 0 : PayloadDataLength(gPayloads.Slots[Slot]);
}

BOOLEAN IsEcImagePresent() { return PayloadLength(PayloadSlotEcImage) != 0; }
BOOLEAN IsMeImagePresent() { return PayloadLength(PayloadSlotMeImage) != 0; }
// The ME payload has data while the BIOS payload has none.
BOOLEAN IsNativeMeOnly() { return PayloadLength(PayloadSlotBiosImage) == 0 && PayloadLength(PayloadSlotMeImage) != 0; }
BOOLEAN IsPfatImagePresent() {
  return PayloadLength(PayloadSlotPfatHeader) != 0 && PayloadLength(PayloadSlotPfatCertificate) != 0;
}

BOOLEAN SearchBiosImageTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength) {
  return SearchTag(PayloadTagBiosImage, Buffer, Length, Offset, TagLength);
}
BOOLEAN SearchIniImageTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength) {
  return SearchTag(PayloadTagIniImage, Buffer, Length, Offset, TagLength);
}
BOOLEAN SearchEcImageTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength) {
  return SearchTag(PayloadTagEcImage, Buffer, Length, Offset, TagLength);
}
BOOLEAN SearchMeImageTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength) {
  return SearchTag(PayloadTagMeImage, Buffer, Length, Offset, TagLength);
}
BOOLEAN SearchPfatHeaderTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength) {
  return SearchTag(PayloadTagPfatHeader, Buffer, Length, Offset, TagLength);
}
BOOLEAN SearchPfatCertificateTag(const UINT8* Buffer, UINTN Length, UINTN* Offset, UINTN* TagLength) {
  return SearchTag(PayloadTagPfatCertificate, Buffer, Length, Offset, TagLength);
}

BOOLEAN LoadImageIni(const UINT8* Image, UINTN Length) {
  UINTN tag = 0;
  // Searches the whole given buffer for the INI tag, not only the part after a last section.
  if (Image == NULL || !SearchIniImageTag(Image, Length, &tag, NULL)) {
    DebugMessage(0, u"_KORVAN_INI_IMG Signature Not Found\r\n");
    return FALSE;
  }
  if (!ContainerFits(Image, Length, tag)) {
    return FALSE;
  }
  // The override variable is cleared only once a fitting INI container is found, so a failed
  // search leaves it untouched.
  ClearIniOverrideVariable();
  return LoadIniCopy(Image + tag + PAYLOAD_HEADER_LENGTH, PayloadDataLength(Image + tag));
}

VOID ShowPayloadSignatures() {
  for (UINTN s = 0; s < PayloadSlotCount; s++) {
    if (gPayloads.Slots[s] != NULL) {
      // Writes each slot's decoded tag over its first 16 bytes before dumping: a found container
      // already holds those bytes, while a placeholder's spaces become the tag text.
      AssemblePayloadTag(kSlotTags[s], gPayloads.Slots[s]);
    }
  }
  DebugMessage(4, u"===== Signature Info =====\r\n");
  for (UINTN s = 0; s < PayloadSlotCount; s++) {
    if (gPayloads.Slots[s] != NULL) {
      DumpHex(gPayloads.Slots[s], PAYLOAD_TAG_LENGTH);
    }
  }
}
