// Capsule recognition and acceptance, and the region test of the shell
// flow. The 48h query and hand-over live in SecureQuery, Telux48h and
// CapsuleFlash.
#include "driver/secure/Capsule.h"

#include "base/UefiLib.h"
#include "driver/config/MessageStrings.h"
#include "driver/config/Settings.h"
#include "driver/core/BytePattern.h"
#include "driver/core/Debug.h"
#include "driver/core/DriverEntry.h"
#include "driver/core/PayloadFormat.h"
#include "driver/rom/ExternalRegions.h"
#include "driver/rom/FlashPart.h"
#include "driver/secure/PfatCalls.h"

// Findings about the last analysed file, reset by ResetCapsule and AnalyzeSecureImage.
CAPSULE_STATE gCapsule;
SECURE_PLATFORM_STATE gSecurePlatform;

namespace {
// The start of the driver marker: a capsule signed by the current tools
// carries it in front of the identification block.
constexpr UINTN kSignerMarkerLength = 10;
// Summary slot of the BIOS region (Descriptor, BIOS, ME, ...).
constexpr UINT32 kSummaryBiosSlot = 1;

const CHAR16 kNotSecureDefault[] =
    u"It only supports to flash secure BIOS on current platform.\r\nThe image to be updated is not a secure BIOS.\r\n";
const CHAR16 kNotAllowedDefault[] = u"Not allow to flash secure BIOS on current platform.\r\n";

// The first container of Tag in File whose data lies inside the file.
BOOLEAN FindContainer(const UINT8* File, UINT32 Length, PAYLOAD_TAG Tag, const UINT8** Data, UINT32* DataLength) {
  UINT8 tag[PAYLOAD_TAG_LENGTH];
  // Only the first occurrence of the tag bytes is considered; a later valid container after a bad
  // first one is not found.
  AssemblePayloadTag(Tag, tag);
  UINTN offset = 0;
  if (!FindBytePattern(File, Length, tag, PAYLOAD_TAG_LENGTH, &offset, NULL) ||
      Length - offset < PAYLOAD_HEADER_LENGTH) {
    return FALSE;
  }
  UINT32 dataLength = PayloadDataLength(File + offset);
  // The length is compared with the bytes left rather than summed with the offset, so a huge
  // declared length cannot overflow past the check.
  if (dataLength > Length - offset - PAYLOAD_HEADER_LENGTH) {
    DebugMessage(4, u"Container at 0x%x runs past the file\r\n", (UINT32)offset);
    return FALSE;
  }
  *Data = File + offset + PAYLOAD_HEADER_LENGTH;
  *DataLength = dataLength;
  return TRUE;
}

// The configured message for Key replaces Default when one exists, and it is released after
// printing.
VOID PrintMessageString(const CHAR8* Key, const CHAR16* Default) {
  const CHAR16* text = LookupMessageString(Key, Default);
  Print(u"%s", text);
  ReleaseMessageString(text, Default);
}

// What IsBiosOnlyImg compares: the BIOS container's data, or the blocks a
// PFAT header describes, or the whole image.
UINT32 EffectiveImageSize(const UINT8* Image, UINT32 Length) {
  const UINT8* data = NULL;
  UINT32 dataLength = 0;
  if (FindContainer(Image, Length, PayloadTagBiosImage, &data, &dataLength)) {
    return dataLength;
  }
  UINT32 offset = 0;
  PFAT_SECTION_INFO header = {};
  if (FindPfatHeader(Image, Length, &offset) &&
      ReadPfatSection(Image + offset, Length - offset, &header)) {
    // The product is taken in 64 bits and clamped, so a huge block count times block size cannot
    // wrap to a small value that happens to match the ROM or region size.
    UINT64 size = (UINT64)header.Count * header.Value;
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (UINT32)size;
  }
  // Without a BIOS container or a readable PFAT header, the image is compared by its full length.
  return Length;
}
}  // namespace

VOID ResetCapsule() {
  gCapsule = CAPSULE_STATE{};
  gSecurePlatform = SECURE_PLATFORM_STATE{};
}

VOID SetSecureUpdateViaEsp(UINT8 ViaEsp) { gSecurePlatform.ViaEsp = ViaEsp == 1; }

BOOLEAN AnalyzeSecureImage(const UINT8* File, UINT32 Length) {
  // Clearing first means a NULL file or a plain image leaves no findings from an earlier file.
  gCapsule = CAPSULE_STATE{};
  if (File == NULL) {
    return FALSE;
  }
  UINTN offset = 0;
  // The marker may be anywhere in the file; only its first kSignerMarkerLength bytes are matched.
  if (FindBytePattern(File, Length, (const UINT8*)gDriverIdentification.Marker, kSignerMarkerLength, &offset, NULL)) {
    DebugMessage(4, u"EFI DRV Signature found!\r\n");
    gCapsule.SignerFound = TRUE;
  }
  const UINT8* data = NULL;
  UINT32 dataLength = 0;
  // An EC container with no data is treated as absent.
  if (FindContainer(File, Length, PayloadTagEcImage, &data, &dataLength) && dataLength != 0) {
    gCapsule.EcInCapsule = TRUE;
    gCapsule.EcSize = dataLength;
    gCapsule.EcData = data;
    DebugMessage(4, u"Secure FD with |EC| (%dK)\r\n", dataLength / 1024);
  }
  if (FindContainer(File, Length, PayloadTagMeImage, &data, &dataLength) && dataLength != 0) {
    gCapsule.MeInCapsule = TRUE;
    gCapsule.MeSize = dataLength;
    DebugMessage(4, u"Secure FD with |ME| (%dK)\r\n", dataLength / 1024);
  }
  const UINT8* certificate = NULL;
  UINT32 certificateLength = 0;
  // PfatContainers needs both the header and the certificate container.
  gCapsule.PfatContainers = FindContainer(File, Length, PayloadTagPfatHeader, &data, &dataLength) &&
                            FindContainer(File, Length, PayloadTagPfatCertificate, &certificate, &certificateLength);
  // The signer, EC, ME and PFAT flags set above stay set even when the file is then rejected as a
  // legacy image; only CapsuleFound stays FALSE.
  if (!CarriesDriverIdentification(File, Length)) {
    DebugMessage(4, u"Legacy FD size (0x%x)\r\n", Length);
    return FALSE;
  }
  // CapsuleFound is set even if the BIOS container is missing, so IsSecureCapsule can be TRUE
  // while this function returns FALSE.
  gCapsule.CapsuleFound = TRUE;
  if (!FindContainer(File, Length, PayloadTagBiosImage, &data, &dataLength)) {
    DebugMessage(4, u"Secure capsule but secure BIOS not found\r\n");
    return FALSE;
  }
  gCapsule.BiosFound = TRUE;
  gCapsule.BiosSize = dataLength;
  gCapsule.BiosData = data;
  // An empty BIOS container alongside an ME container marks an ME-only update.
  gCapsule.NativeMeOnly = dataLength == 0 && gCapsule.MeInCapsule;
  DebugMessage(4, u"Secure FD size (0x%x)\r\nUpdata Native Me only = %d\r\n", dataLength,
               (UINT32)gCapsule.NativeMeOnly);
  return TRUE;
}

BOOLEAN IsSecureCapsule(UINT32* BiosSize) {
  if (BiosSize != NULL) {
    *BiosSize = gCapsule.BiosSize;
  }
  return gCapsule.CapsuleFound;
}

BOOLEAN IsEcInCapsule(UINT32* EcSize) {
  if (EcSize != NULL) {
    *EcSize = gCapsule.EcSize;
  }
  return gCapsule.EcInCapsule;
}

BOOLEAN IsNativeMeOnlyCapsule() { return gCapsule.NativeMeOnly; }
BOOLEAN IsCapsuleSignerFound() { return gCapsule.SignerFound; }
BOOLEAN IsCapsuleFlashed() { return gCapsule.Flashed; }
BOOLEAN HasCapsulePfatContainers() { return gCapsule.PfatContainers; }

BOOLEAN CheckSecureImageAccepted() {
  // A secure platform needs a capsule from the current signer. Otherwise a capsule is refused only
  // when DisableSecureCapsuleFlash is 1, and a plain image always passes.
  if (gSecurePlatform.Secure) {
    if (!gCapsule.CapsuleFound) {
      PrintMessageString("MessageStringA00", kNotSecureDefault);
      return FALSE;
    }
    if (!gCapsule.SignerFound) {
      Print(u"The secure BIOS is signed by older version of security flash.\r\n");
      return FALSE;
    }
    return TRUE;
  }
  if (gSettings.Others.DisableSecureCapsuleFlash == 1 && gCapsule.CapsuleFound) {
    PrintMessageString("MessageStringA01", kNotAllowedDefault);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN IsBiosOnlyImg(const UINT8* Image, UINT32 Length) {
  const CHAR16* name = u"IsBiosOnlyImg";
  TraceEnter(name);
  UINT32 size = EffectiveImageSize(Image, Length);
  // An image as large as the ROM is an entire image, not a BIOS-only one.
  if (size == GetRomSize()) {
    TraceExit(name, u"Image size = Rom size");
    return FALSE;
  }
  // The image serves as the descriptor source only when it holds a whole 17h request; otherwise
  // NULL is passed.
  if (!GetExternalRegionMaps(Length >= EXTERNAL_REQUEST_SIZE ? Image : NULL)) {
    TraceExit(name, u"TELUX 17 faild");
    return FALSE;
  }
  EXTERNAL_REGION_SUMMARY summary = {};
  GetCurrentRegionSummary(&summary);
  // The BIOS-only test is an exact match with the BIOS slot size from the current descriptor
  // regions.
  if (summary.Slot[kSummaryBiosSlot].Size != size) {
    TraceExit(name, u"Size not match");
    return FALSE;
  }
  TraceExit(name, NULL);
  return TRUE;
}
