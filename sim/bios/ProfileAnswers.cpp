/*
 * Fills in the default answers a simulated BIOS gives and checks a profile's answer fields for
 * consistency. SimBiosProfileSetAnswerDefaults writes the platform, handshake, model, flash-part
 * and permission defaults, then hands the companion and secure-flash parts to their own setters.
 * SimBiosProfileCheckAnswers runs the flag, handshake, text, permission, companion, secure-flash
 * and map checks in that order and returns the first problem's message. All five maps share one
 * checker, CheckMap, driven by a table of per-map limits and messages.
 */
#include "sim/bios/ProfileAnswers.h"

#include "base/BaseMemory.h"

namespace {

// Six characters and no room for the NUL: the copy below takes SIM_BIOS_OEM_ID_SIZE bytes, so the
// OEM ID fills its field without a terminator, which IsPaddedText accepts.
const CHAR8 kOemId[] = "SIMBIO";
const CHAR8 kModelName[] = "Simulated Platform";
const CHAR8 kModelVersion[] = "1.00.00";
const CHAR8 kFlashVendor[] = "Winbond";
const CHAR8 kFlashPartType[] = "W25Q64";
// Eight characters, copied without its NUL so that it fills ConditionalSignature exactly.
const CHAR8 kConditionalAnswer[] = "$CHKCNDO";
const UINT32 kSmallestConditionalAnswer = 13;
// Every permission sub-function bit a profile may set; CheckPermissions refuses any other bit, for
// example a Lacks of 0x10.
const UINT32 kLacksAll = SIM_BIOS_LACKS_CUSTOMIZATION_1 | SIM_BIOS_LACKS_CUSTOMIZATION_2 |
                         SIM_BIOS_LACKS_COMMON_FLASH | SIM_BIOS_LACKS_CONDITIONAL;

// How one map may be filled. Fields a map does not report must stay zero,
// which a limit of 0 expresses.
struct MAP_RULES {
  // A pointer to member, so one CheckMap serves all five maps by picking the field out of the
  // profile it is given.
  SIM_BIOS_MAP SIM_BIOS_PROFILE::*Map;
  UINT8 MaxType;
  UINT32 MaxAttributes;
  BOOLEAN ZeroSizeAllowed;
  BOOLEAN RelativeToRom;  // 17h offsets rather than addresses
  const CHAR8* TooMany;
  const CHAR8* AnswerWithoutEntries;
  const CHAR8* BadType;
  const CHAR8* BadAttributes;
  const CHAR8* ZeroSize;
  const CHAR8* Outside;
};

// Expands to six messages in the order of the fields TooMany to Outside, each prefixed with the
// map's profile key; reordering either side would pair a check with the wrong text.
#define MAP_MESSAGES(key)                                                                          \
  key ": more than 64 entries", key ": answerCount needs at least one entry",                     \
      key ": an entry has a type this map cannot carry", key ": an entry's attributes are out of range", \
      key ": an entry has a size of 0", key ": an entry lies outside the ROM"

// Type FFh ends the 12h protection map and the 17h maps, so they cannot
// list it; the 1Eh map ends only at FFh with a non-zero size, and skips
// entries of size 0, so a profile may list both to test that.
const MAP_RULES kMapRules[] = {
    {&SIM_BIOS_PROFILE::ProtectedMap, 0xFE, 0, FALSE, FALSE, MAP_MESSAGES("romMaps.protected")},
    {&SIM_BIOS_PROFILE::PrivateMap, 0, 0, FALSE, FALSE, MAP_MESSAGES("romMaps.private")},
    {&SIM_BIOS_PROFILE::WholeMap, 0xFF, 0xFFFFFFFFu, TRUE, FALSE, MAP_MESSAGES("romMaps.whole")},
    {&SIM_BIOS_PROFILE::CurrentRegions, 0xFE, 0xFF, FALSE, TRUE, MAP_MESSAGES("descriptorRegions.current")},
    {&SIM_BIOS_PROFILE::NewRegions, 0xFE, 0xFF, FALSE, TRUE, MAP_MESSAGES("descriptorRegions.new")},
};

// Printable ASCII up to the first NUL and only NULs after it; the text may
// fill the field.
BOOLEAN IsPaddedText(const CHAR8* Text, UINT32 Size) {
  UINT32 length = 0;
  // Stops at the first NUL, or at Size when the text fills the field; any control or non-ASCII
  // byte before that point fails.
  while (length < Size && Text[length] != 0) {
    if (Text[length] < 0x20 || Text[length] > 0x7E) {
      return FALSE;
    }
    length++;
  }
  // With Size 4, "AB" followed by two NULs passes, while "A", NUL, "B", NUL fails here on the B.
  for (UINT32 i = length; i < Size; i++) {
    if (Text[i] != 0) {
      return FALSE;
    }
  }
  return TRUE;
}

const CHAR8* CheckMap(const SIM_BIOS_PROFILE* Profile, const MAP_RULES& Rules) {
  const SIM_BIOS_MAP& map = Profile->*Rules.Map;
  if (map.Count > SIM_BIOS_MAX_MAP_ENTRIES) {
    return Rules.TooMany;
  }
  // A profile may repeat its list through AnswerCount, but it cannot answer entries from an empty
  // list.
  if (map.AnswerCount != 0 && map.Count == 0) {
    return Rules.AnswerWithoutEntries;
  }
  // The allowed window is the ROM's addresses below 4 GiB, or offsets 0..RomSize for the 17h maps.
  // It is held in UINT64 because its end can be 4 GiB itself: an 8 MiB ROM gives start FF800000h
  // and end 100000000h.
  const UINT64 start = Rules.RelativeToRom ? 0 : SimBiosProfileRomBase(Profile);
  const UINT64 end = start + Profile->RomSize;
  // Only the first Count entries are checked; slots past Count are not examined.
  for (UINT32 i = 0; i < map.Count; i++) {
    const SIM_BIOS_MAP_ENTRY& entry = map.Entries[i];
    // Type and attributes are checked before the size, so even a skipped zero-size entry must
    // carry a legal type.
    if (entry.Type > Rules.MaxType) {
      return Rules.BadType;
    }
    // A limit of 0 forces every entry's attributes to 0, as for the protected and private maps.
    if (entry.Attributes > Rules.MaxAttributes) {
      return Rules.BadAttributes;
    }
    if (entry.Size == 0) {
      if (!Rules.ZeroSizeAllowed) {
        return Rules.ZeroSize;
      }
      continue;
    }
    // The sum is taken in 64 bits so an entry near the top cannot wrap: Start FFFFF000h with Size
    // 2000h gives 100001000h, past the end, and is refused.
    if (entry.Start < start || (UINT64)entry.Start + entry.Size > end) {
      return Rules.Outside;
    }
  }
  return NULL;
}

const CHAR8* CheckHandshake(const SIM_BIOS_HANDSHAKE* Handshake) {
  if (!SimBiosIsFlag(Handshake->BiosCheckPresent) || !SimBiosIsFlag(Handshake->CommandFilterPresent)) {
    return "handshake: a presence flag is not 0 or 1";
  }
  // The offset is only checked when the header is present; otherwise any value passes.
  if (Handshake->CommandFilterPresent != 0 &&
      (Handshake->CommandFilterOffset < SIM_BIOS_COMMAND_FILTER_FIRST_OFFSET ||
       Handshake->CommandFilterOffset > SIM_BIOS_COMMAND_FILTER_LAST_OFFSET)) {
    return "handshake.commandFilter.offset: outside 26..1016";
  }
  return NULL;
}

const CHAR8* CheckTexts(const SIM_BIOS_PROFILE* Profile) {
  if (!IsPaddedText(Profile->Platform.DsdtOemId, SIM_BIOS_OEM_ID_SIZE)) {
    return "platform.dsdtOemId: not printable ASCII, zero-padded";
  }
  if (!IsPaddedText(Profile->PlatformInfo.ModelName, SIM_BIOS_MODEL_NAME_SIZE)) {
    return "platformInfo.modelName: not printable ASCII, zero-padded";
  }
  if (!IsPaddedText(Profile->PlatformInfo.ModelVersion, SIM_BIOS_MODEL_VERSION_SIZE)) {
    return "platformInfo.modelVersion: not printable ASCII, zero-padded";
  }
  // The 13h vendor field holds 31 bytes.
  if (!IsPaddedText(Profile->FlashPart.Vendor, SIM_BIOS_FLASH_TEXT_SIZE) ||
      Profile->FlashPart.Vendor[SIM_BIOS_FLASH_TEXT_SIZE - 1] != 0) {
    return "flashPart.vendor: not up to 31 printable ASCII characters, zero-padded";
  }
  if (!IsPaddedText(Profile->FlashPart.PartType, SIM_BIOS_FLASH_TEXT_SIZE)) {
    return "flashPart.partType: not printable ASCII, zero-padded";
  }
  return NULL;
}

const CHAR8* CheckPermissions(const SIM_BIOS_PERMISSIONS* Permissions) {
  if ((Permissions->Lacks & ~kLacksAll) != 0) {
    return "permissions: a sub-function the BIOS lacks is not 19h, 1Ah, 44h or 45h";
  }
  // Exactly 256 is allowed, so the answer may fill the whole block.
  if (Permissions->Customization1Length > SIM_BIOS_CUSTOMIZATION_BLOCK_SIZE) {
    return "permissions.customization1.answer: more than 256 bytes";
  }
  if (!IsPaddedText(Permissions->ConditionalRefused, SIM_BIOS_CONDITIONAL_TEXT_SIZE)) {
    return "permissions.conditionalData.refused: not printable ASCII, zero-padded";
  }
  return NULL;
}

}  // namespace

// Writes only the non-zero defaults; every field not named here keeps the value it held before the
// call. Texts are copied with their NUL, except the OEM ID and the conditional signature.
VOID SimBiosProfileSetAnswerDefaults(SIM_BIOS_PROFILE* Profile) {
  Profile->Platform.VendorId = 0x8086;
  CopyMem(Profile->Platform.DsdtOemId, kOemId, SIM_BIOS_OEM_ID_SIZE);
  Profile->Handshake.Permission = 1;
  Profile->Handshake.MajorVersion = 0x16;
  Profile->Handshake.MinorVersion = 0x00;
  Profile->Handshake.BatteryBound = 20;
  Profile->Handshake.BiosCheckSize = 13;
  Profile->Handshake.CheckBvdt = 1;
  // Offset 32 lies within 26..1016, so setting CommandFilterPresent alone keeps the profile valid.
  Profile->Handshake.CommandFilterOffset = 32;
  Profile->Handshake.CommandFilterLength = 20;
  CopyMem(Profile->PlatformInfo.ModelName, kModelName, sizeof(kModelName));
  CopyMem(Profile->PlatformInfo.ModelVersion, kModelVersion, sizeof(kModelVersion));
  CopyMem(Profile->FlashPart.Vendor, kFlashVendor, sizeof(kFlashVendor));
  CopyMem(Profile->FlashPart.PartType, kFlashPartType, sizeof(kFlashPartType));
  Profile->FlashPart.DeviceId = 0xEF4017;
  Profile->Permissions.CommonFlashPermit = 1;
  Profile->Permissions.ConditionalPermit = 1;
  Profile->Permissions.ConditionalStructureSize = kSmallestConditionalAnswer;
  CopyMem(Profile->Permissions.ConditionalSignature, kConditionalAnswer, SIM_BIOS_CONDITIONAL_SIGNATURE_SIZE);
  SimBiosProfileSetCompanionDefaults(&Profile->Companions);
  SimBiosProfileSetSecureFlashDefaults(&Profile->SecureFlash);
}

// The checks run in a fixed order and the first failure is returned. The maps come last because
// CheckMap derives its window from RomSize.
const CHAR8* SimBiosProfileCheckAnswers(const SIM_BIOS_PROFILE* Profile) {
  if (!SimBiosIsFlag(Profile->Platform.SetupModePresent) || !SimBiosIsFlag(Profile->Platform.SetupMode)) {
    return "platform.setupMode: not 0 or 1";
  }
  if (!SimBiosIsFlag(Profile->FlashPart.SizeIndexSet) || !SimBiosIsFlag(Profile->FlashPart.SizeSpecifiedSet)) {
    return "flashPart: a presence flag is not 0 or 1";
  }
  const CHAR8* problem = CheckHandshake(&Profile->Handshake);
  if (problem == NULL) {
    problem = CheckTexts(Profile);
  }
  if (problem == NULL) {
    problem = CheckPermissions(&Profile->Permissions);
  }
  if (problem == NULL) {
    problem = SimBiosProfileCheckCompanions(&Profile->Companions);
  }
  if (problem == NULL) {
    problem = SimBiosProfileCheckSecureFlash(&Profile->SecureFlash);
  }
  // Stops at the first map that fails, in table order: protected, private, whole, then the current
  // and new region maps.
  for (UINTN i = 0; problem == NULL && i < sizeof(kMapRules) / sizeof(kMapRules[0]); i++) {
    problem = CheckMap(Profile, kMapRules[i]);
  }
  return problem;
}
