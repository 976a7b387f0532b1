#include "sim/bios/host/ProfileJson.h"

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/bios/ProfileBinary.h"

namespace simbios {
namespace {

using nlohmann::json;

struct ProfileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& key, const std::string& what) { throw ProfileError(key + ": " + what); }

std::string Child(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

std::string Item(const std::string& path, size_t index) { return path + "[" + std::to_string(index) + "]"; }

const json& Object(const json& value, const std::string& path, std::initializer_list<const char*> known) {
  if (!value.is_object()) {
    Fail(path.empty() ? "profile" : path, "must be an object");
  }
  for (const auto& item : value.items()) {
    bool found = false;
    for (const char* key : known) {
      found = found || item.key() == key;
    }
    if (!found) {
      Fail(Child(path, item.key()), "unknown key");
    }
  }
  return value;
}

const json* Find(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const json& Require(const json& object, const std::string& path, const char* key) {
  const json* value = Find(object, key);
  if (value == nullptr) {
    Fail(Child(path, key), "missing");
  }
  return *value;
}

// A whole number, or text of decimal digits or "0x" and hex digits.
uint64_t ParseDigits(const std::string& text, const std::string& key) {
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string digits = hex ? text.substr(2) : text;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) {
    Fail(key, "\"" + text + "\" is not a number");
  }
  uint64_t value = 0;
  for (char c : digits) {
    uint64_t digit = std::strchr("0123456789", c) != nullptr ? uint64_t(c - '0') : uint64_t((c | 0x20) - 'a' + 10);
    uint64_t base = hex ? 16 : 10;
    if (value > (UINT64_MAX - digit) / base) {
      Fail(key, "\"" + text + "\" is out of range");
    }
    value = value * base + digit;
  }
  return value;
}

uint64_t Number(const json& value, const std::string& key, uint64_t max) {
  uint64_t number = 0;
  if (value.is_number_unsigned()) {
    number = value.get<uint64_t>();
  } else if (value.is_number_integer()) {
    Fail(key, value.dump() + " is out of range 0.." + std::to_string(max));
  } else if (value.is_string()) {
    number = ParseDigits(value.get<std::string>(), key);
  } else {
    Fail(key, "must be a whole number or a \"0x...\" string");
  }
  if (number > max) {
    Fail(key, value.dump() + " is out of range 0.." + std::to_string(max));
  }
  return number;
}

bool Flag(const json& value, const std::string& key) {
  if (!value.is_boolean()) {
    Fail(key, "must be true or false");
  }
  return value.get<bool>();
}

// Reads an optional member into Field when present.
template <typename Field>
void OptionalNumber(const json& object, const std::string& path, const char* key, Field* field) {
  if (const json* value = Find(object, key)) {
    *field = Field(Number(*value, Child(path, key), Field(~Field(0))));
  }
}

void OptionalFlag(const json& object, const std::string& path, const char* key, UINT8* field) {
  if (const json* value = Find(object, key)) {
    *field = Flag(*value, Child(path, key)) ? 1 : 0;
  }
}

const json& Array(const json& value, const std::string& key, size_t max) {
  if (!value.is_array()) {
    Fail(key, "must be an array");
  }
  if (value.size() > max) {
    Fail(key, "more than " + std::to_string(max) + " entries");
  }
  return value;
}

void ReadName(const json& root, SIM_BIOS_PROFILE* profile) {
  const json& value = Require(root, "", "name");
  std::string name = value.is_string() ? value.get<std::string>() : std::string();
  bool printable = !name.empty() && name.size() < SIM_BIOS_PROFILE_NAME_SIZE;
  for (char c : name) {
    printable = printable && c >= 0x20 && c < 0x7F;
  }
  if (!printable) {
    Fail("name", "must be 1 to 31 printable ASCII characters");
  }
  std::memset(profile->Name, 0, sizeof(profile->Name));
  std::memcpy(profile->Name, name.data(), name.size());
}

UINT32 Signature(const json& value, const std::string& key) {
  if (!value.is_string() || value.get<std::string>().size() != 4) {
    return UINT32(Number(value, key, UINT32_MAX));
  }
  UINT32 signature = 0;
  for (unsigned char c : value.get<std::string>()) {
    signature = (signature << 8) | c;
  }
  return signature;
}

void ReadSmi(const json& root, SIM_BIOS_PROFILE* profile) {
  const json* smi = Find(root, "smi");
  if (smi == nullptr) {
    return;
  }
  const std::string path = "smi";
  Object(*smi, path, {"commandPort", "function", "signature", "publishTelux", "teluxAddress"});
  OptionalNumber(*smi, path, "commandPort", &profile->SmiCommandPort);
  OptionalNumber(*smi, path, "function", &profile->SmiFunction);
  if (const json* value = Find(*smi, "signature")) {
    profile->Signature = Signature(*value, Child(path, "signature"));
  }
  OptionalFlag(*smi, path, "publishTelux", &profile->PublishTelux);
  OptionalNumber(*smi, path, "teluxAddress", &profile->TeluxAddress);
}

void ReadFlash(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "flash";
  const json& flash = Object(Require(root, "", "flash"), path, {"romSize", "blockMap", "locked"});
  profile->RomSize = UINT32(Number(Require(flash, path, "romSize"), "flash.romSize", SIM_BIOS_MAX_ROM_SIZE));

  const std::string mapKey = "flash.blockMap";
  const json& map = Array(Require(flash, path, "blockMap"), mapKey, SIM_BIOS_MAX_BLOCK_RUNS);
  profile->BlockRunCount = UINT32(map.size());
  for (size_t i = 0; i < map.size(); i++) {
    const std::string runPath = Item(mapKey, i);
    const json& run = Object(map[i], runPath, {"count", "blockSize"});
    profile->BlockRuns[i].Count = UINT32(Number(Require(run, runPath, "count"), Child(runPath, "count"), UINT32_MAX));
    profile->BlockRuns[i].BlockSize =
        UINT32(Number(Require(run, runPath, "blockSize"), Child(runPath, "blockSize"), UINT32_MAX));
  }

  profile->LockedRangeCount = 0;
  if (const json* locked = Find(flash, "locked")) {
    const std::string lockedKey = "flash.locked";
    Array(*locked, lockedKey, SIM_BIOS_MAX_LOCKED_RANGES);
    profile->LockedRangeCount = UINT32(locked->size());
    for (size_t i = 0; i < locked->size(); i++) {
      const std::string rangePath = Item(lockedKey, i);
      const json& range = Object((*locked)[i], rangePath, {"address", "length"});
      profile->LockedRanges[i].Address =
          UINT32(Number(Require(range, rangePath, "address"), Child(rangePath, "address"), UINT32_MAX));
      profile->LockedRanges[i].Length =
          UINT32(Number(Require(range, rangePath, "length"), Child(rangePath, "length"), UINT32_MAX));
    }
  }
}

void ReadTiming(const json& root, SIM_BIOS_PROFILE* profile) {
  const json* timing = Find(root, "timing");
  if (timing == nullptr) {
    return;
  }
  const std::string path = "timing";
  Object(*timing, path, {"eraseBlockNs", "programByteNs", "readByteNs"});
  OptionalNumber(*timing, path, "eraseBlockNs", &profile->Cost.EraseBlockNs);
  OptionalNumber(*timing, path, "programByteNs", &profile->Cost.ProgramByteNs);
  OptionalNumber(*timing, path, "readByteNs", &profile->Cost.ReadByteNs);
}

void ReadPower(const json& root, SIM_BIOS_PROFILE* profile) {
  const json* power = Find(root, "power");
  if (power == nullptr) {
    return;
  }
  const std::string path = "power";
  Object(*power, path, {"acPresent", "batteryPercent"});
  OptionalFlag(*power, path, "acPresent", &profile->Power.AcPresent);
  OptionalNumber(*power, path, "batteryPercent", &profile->Power.BatteryPercent);
}

}  // namespace

bool ParseProfileJson(const std::string& text, SIM_BIOS_PROFILE* profile, std::string* error) {
  try {
    json root;
    try {
      root = json::parse(text);
    } catch (const json::parse_error& e) {
      throw ProfileError(std::string("not valid JSON: ") + e.what());
    }
    Object(root, "", {"name", "smi", "flash", "timing", "power"});
    SIM_BIOS_PROFILE parsed;
    SimBiosProfileSetDefaults(&parsed);
    ReadName(root, &parsed);
    ReadSmi(root, &parsed);
    ReadFlash(root, &parsed);
    ReadTiming(root, &parsed);
    ReadPower(root, &parsed);
    if (const CHAR8* problem = SimBiosProfileCheck(&parsed)) {
      throw ProfileError(problem);
    }
    *profile = parsed;
    return true;
  } catch (const ProfileError& e) {
    *error = e.what();
    return false;
  }
}

bool LoadProfileJson(const std::string& path, SIM_BIOS_PROFILE* profile, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open the file";
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ParseProfileJson(text, profile, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

std::vector<uint8_t> EncodeProfileBinary(const SIM_BIOS_PROFILE& profile) {
  SIM_BIOS_PROFILE_FILE_HEADER header;
  SimBiosProfileFileHeader(&profile, &header);
  std::vector<uint8_t> bytes(sizeof(header) + sizeof(profile));
  std::memcpy(bytes.data(), &header, sizeof(header));
  std::memcpy(bytes.data() + sizeof(header), &profile, sizeof(profile));
  return bytes;
}

bool WriteProfileBinary(const std::string& path, const SIM_BIOS_PROFILE& profile, std::string* error) {
  std::vector<uint8_t> bytes = EncodeProfileBinary(profile);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  if (!out) {
    *error = path + ": cannot write the file";
    return false;
  }
  return true;
}

}  // namespace simbios
