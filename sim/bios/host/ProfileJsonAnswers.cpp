/*
 * Reads the members of a JSON profile that describe what the BIOS answers, one optional top-level
 * object per reader. Each reader rejects unknown keys and writes only the fields whose keys are
 * present, so absent values keep their defaults. The ROM and descriptor maps share ReadMap and
 * ReadEntry. A MapKeys table gives, for each kind of map, which member names feed Type, Start and
 * Attributes. ReadAnswers calls all the readers in sequence, and ReadSupported is shared with the
 * companion readers.
 */
#include "sim/bios/host/ProfileJsonAnswers.h"

#include <cstring>

namespace simbios {
namespace {

// The member names of one kind of map entry; nullptr for a field the map
// does not report.
struct MapKeys {
  const char* type;
  const char* start;
  const char* attributes;
  // The upper limit for the attributes value: 0xFF for a region's "access", UINT32_MAX for
  // "attributes", and unused when attributes is nullptr.
  uint64_t attributesMax;
};

// Private entries have no type, so their Type stays 0. Regions use "offset" as Start and "access"
// as Attributes.
const MapKeys kProtectedKeys = {"type", "address", nullptr, 0};
const MapKeys kPrivateKeys = {nullptr, "address", nullptr, 0};
const MapKeys kWholeKeys = {"type", "address", "attributes", UINT32_MAX};
const MapKeys kRegionKeys = {"type", "offset", "access", 0xFF};

// Only non-null keys go into the known list, so a private entry that has "type" is rejected. Type
// (when named), start and size are required, and attributes stays 0 when absent. Example: a region
// {"type":1,"offset":4096,"size":8192} gives Type 1, Start 4096, Size 8192 and Attributes 0.
void ReadEntry(const json& value, const std::string& path, const MapKeys& keys, SIM_BIOS_MAP_ENTRY* entry) {
  std::vector<const char*> known = {keys.start, "size"};
  for (const char* key : {keys.type, keys.attributes}) {
    if (key != nullptr) {
      known.push_back(key);
    }
  }
  const json& object = Object(value, path, known);
  std::memset(entry, 0, sizeof(*entry));
  if (keys.type != nullptr) {
    entry->Type = UINT8(Number(Require(object, path, keys.type), Child(path, keys.type), 0xFF));
  }
  entry->Start = UINT32(Number(Require(object, path, keys.start), Child(path, keys.start), UINT32_MAX));
  entry->Size = UINT32(Number(Require(object, path, "size"), Child(path, "size"), UINT32_MAX));
  if (keys.attributes != nullptr) {
    if (const json* attributes = Find(object, keys.attributes)) {
      entry->Attributes = UINT32(Number(*attributes, Child(path, keys.attributes), keys.attributesMax));
    }
  }
}

// { "entries": [ ... ], "answerCount": n }, when present.
void ReadMap(const json& parent, const std::string& parentPath, const char* key, const MapKeys& keys,
             SIM_BIOS_MAP* map) {
  // An absent map is left untouched, but a map that is present needs "entries" and replaces the
  // old map completely.
  const json* object = OptionalObject(parent, parentPath, key, {"entries", "answerCount"});
  if (object == nullptr) {
    return;
  }
  const std::string path = Child(parentPath, key);
  const std::string entriesKey = Child(path, "entries");
  const json& entries = Array(Require(*object, path, "entries"), entriesKey, SIM_BIOS_MAX_MAP_ENTRIES);
  // Zeroing clears entries left from the defaults beyond the new Count, and leaves AnswerCount at
  // 0 unless "answerCount" is given.
  std::memset(map, 0, sizeof(*map));
  map->Count = UINT32(entries.size());
  for (size_t i = 0; i < entries.size(); i++) {
    ReadEntry(entries[i], Item(entriesKey, i), keys, &map->Entries[i]);
  }
  OptionalNumber(*object, path, "answerCount", &map->AnswerCount);
}

void ReadPlatform(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "platform";
  const json* platform = OptionalObject(root, "", "platform", {"vendorId", "dsdtOemId", "setupMode", "antiTheft"});
  if (platform == nullptr) {
    return;
  }
  SIM_BIOS_PLATFORM_IDENTITY& identity = profile->Platform;
  OptionalNumber(*platform, path, "vendorId", &identity.VendorId);
  // maxLength equals the size here, so a full-length OEM id fills every byte with no terminating
  // zero.
  OptionalText(*platform, path, "dsdtOemId", identity.DsdtOemId, SIM_BIOS_OEM_ID_SIZE, SIM_BIOS_OEM_ID_SIZE);
  // SetupModePresent records that the key was given, so an explicit 0 can be told apart from a
  // missing value; the value must be 0 or 1.
  if (const json* setupMode = Find(*platform, "setupMode")) {
    identity.SetupModePresent = 1;
    identity.SetupMode = UINT8(Number(*setupMode, Child(path, "setupMode"), 1));
  }
  OptionalNumber(*platform, path, "antiTheft", &identity.AntiTheft);
}

void ReadCommandFilter(const json& value, const std::string& path, SIM_BIOS_HANDSHAKE* handshake) {
  const json& filter = Object(value, path, {"bits", "offset", "length"});
  const std::string bitsKey = Child(path, "bits");
  // Array caps the list at SIM_BIOS_COMMAND_FILTER_SIZE, and the check below rejects shorter
  // lists, so exactly that many bytes are read, each 0 to 255.
  const json& bits = Array(Require(filter, path, "bits"), bitsKey, SIM_BIOS_COMMAND_FILTER_SIZE);
  if (bits.size() != SIM_BIOS_COMMAND_FILTER_SIZE) {
    Fail(bitsKey, "must hold 8 bytes");
  }
  for (size_t i = 0; i < bits.size(); i++) {
    handshake->CommandFilter[i] = UINT8(Number(bits[i], Item(bitsKey, i), 0xFF));
  }
  handshake->CommandFilterPresent = 1;
  OptionalNumber(filter, path, "offset", &handshake->CommandFilterOffset);
  OptionalNumber(filter, path, "length", &handshake->CommandFilterLength);
}

void ReadHandshake(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "handshake";
  const json* handshake =
      OptionalObject(root, "", "handshake",
                     {"permission", "majorVersion", "minorVersion", "help1", "help2", "biosCheck", "commandFilter"});
  if (handshake == nullptr) {
    return;
  }
  SIM_BIOS_HANDSHAKE& answer = profile->Handshake;
  OptionalNumber(*handshake, path, "permission", &answer.Permission);
  OptionalNumber(*handshake, path, "majorVersion", &answer.MajorVersion);
  OptionalNumber(*handshake, path, "minorVersion", &answer.MinorVersion);
  OptionalNumber(*handshake, path, "help1", &answer.Help1);
  OptionalNumber(*handshake, path, "help2", &answer.Help2);
  // Even an empty "biosCheck": {} sets BiosCheckPresent; its members are optional.
  if (const json* check = OptionalObject(*handshake, path, "biosCheck", {"size", "checkBvdt"})) {
    const std::string checkPath = Child(path, "biosCheck");
    answer.BiosCheckPresent = 1;
    OptionalNumber(*check, checkPath, "size", &answer.BiosCheckSize);
    OptionalNumber(*check, checkPath, "checkBvdt", &answer.CheckBvdt);
  }
  if (const json* filter = Find(*handshake, "commandFilter")) {
    ReadCommandFilter(*filter, Child(path, "commandFilter"), &answer);
  }
}

void ReadPlatformInfo(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "platformInfo";
  const json* info =
      OptionalObject(root, "", "platformInfo", {"modelName", "modelVersion", "switches", "extendSwitch"});
  if (info == nullptr) {
    return;
  }
  SIM_BIOS_PLATFORM_INFO& answer = profile->PlatformInfo;
  OptionalText(*info, path, "modelName", answer.ModelName, SIM_BIOS_MODEL_NAME_SIZE, SIM_BIOS_MODEL_NAME_SIZE);
  OptionalText(*info, path, "modelVersion", answer.ModelVersion, SIM_BIOS_MODEL_VERSION_SIZE,
               SIM_BIOS_MODEL_VERSION_SIZE);
  OptionalNumber(*info, path, "switches", &answer.Switches);
  OptionalNumber(*info, path, "extendSwitch", &answer.ExtendSwitch);
}

void ReadFlashPart(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "flashPart";
  const json* part = OptionalObject(
      root, "", "flashPart",
      {"vendor", "partType", "deviceId", "sizeIndex", "sizeSpecified", "blocksPerEntry", "answerCount"});
  if (part == nullptr) {
    return;
  }
  SIM_BIOS_FLASH_PART& answer = profile->FlashPart;
  // vendor is limited to one byte less than its buffer, so it always keeps a terminating zero,
  // while partType may fill all of its bytes.
  OptionalText(*part, path, "vendor", answer.Vendor, SIM_BIOS_FLASH_TEXT_SIZE, SIM_BIOS_FLASH_TEXT_SIZE - 1);
  OptionalText(*part, path, "partType", answer.PartType, SIM_BIOS_FLASH_TEXT_SIZE, SIM_BIOS_FLASH_TEXT_SIZE);
  OptionalNumber(*part, path, "deviceId", &answer.DeviceId);
  // SizeIndexSet and SizeSpecifiedSet mark values that were given, so a value of 0 is
  // distinguishable from an absent one.
  if (const json* index = Find(*part, "sizeIndex")) {
    answer.SizeIndex = UINT8(Number(*index, Child(path, "sizeIndex"), 0xFF));
    answer.SizeIndexSet = 1;
  }
  if (const json* size = Find(*part, "sizeSpecified")) {
    answer.SizeSpecified = UINT32(Number(*size, Child(path, "sizeSpecified"), UINT32_MAX));
    answer.SizeSpecifiedSet = 1;
  }
  if (const json* perEntry = Find(*part, "blocksPerEntry")) {
    const std::string key = Child(path, "blocksPerEntry");
    answer.BlocksPerEntry = UINT16(Number(*perEntry, key, 0xFFFF));
    // 0 passes Number's range check and is rejected separately, so the allowed values are 1 to
    // 65535.
    if (answer.BlocksPerEntry == 0) {
      Fail(key, "must be 1 to 65535");
    }
  }
  OptionalNumber(*part, path, "answerCount", &answer.AnswerCount);
}

void ReadRomMaps(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "romMaps";
  const json* maps = OptionalObject(root, "", "romMaps", {"protected", "private", "whole"});
  if (maps == nullptr) {
    return;
  }
  ReadMap(*maps, path, "protected", kProtectedKeys, &profile->ProtectedMap);
  ReadMap(*maps, path, "private", kPrivateKeys, &profile->PrivateMap);
  ReadMap(*maps, path, "whole", kWholeKeys, &profile->WholeMap);
}

// Both region maps use kRegionKeys, so their entries are read the same way.
void ReadDescriptorRegions(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "descriptorRegions";
  const json* regions = OptionalObject(root, "", "descriptorRegions", {"current", "new"});
  if (regions == nullptr) {
    return;
  }
  ReadMap(*regions, path, "current", kRegionKeys, &profile->CurrentRegions);
  ReadMap(*regions, path, "new", kRegionKeys, &profile->NewRegions);
}

}  // namespace

// Absent leaves *lacks unchanged. Example: with *lacks 0b0110 and lacksBits 0b0011, true gives
// 0b0100 and false gives 0b0111; other bits are kept.
void ReadSupported(const json& object, const std::string& path, UINT32 lacksBits, UINT32* lacks) {
  if (const json* value = Find(object, "supported")) {
    *lacks = Flag(*value, Child(path, "supported")) ? *lacks & ~lacksBits : *lacks | lacksBits;
  }
}

// The readers run in this order, and the first ProfileError from any of them stops the whole read.
void ReadAnswers(const json& root, SIM_BIOS_PROFILE* profile) {
  ReadPlatform(root, profile);
  ReadHandshake(root, profile);
  ReadPlatformInfo(root, profile);
  ReadFlashPart(root, profile);
  ReadRomMaps(root, profile);
  ReadDescriptorRegions(root, profile);
  ReadPermissions(root, profile);
  ReadCompanions(root, profile);
  ReadSecureFlash(root, profile);
}

}  // namespace simbios
