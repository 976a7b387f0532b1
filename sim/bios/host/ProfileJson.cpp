/*
 * Reads a JSON profile, from text or from a file plus its chain of bases, into SIM_BIOS_PROFILE
 * and host machine facts, and writes the binary form. LoadTree builds one merged tree by loading
 * each "base" first and merge-patching the naming file over it. Interpret then checks the
 * top-level keys and fills a local profile that starts from the defaults. It runs the Read*
 * functions and ReadAnswers, the cross-field check and ReadMachine, and copies the results out
 * only when all of them succeed. The public entry points catch ProfileError and return its text in
 * *error.
 */
#include "sim/bios/host/ProfileJson.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "sim/bios/ProfileBinary.h"
#include "sim/bios/host/JsonFields.h"
#include "sim/bios/host/ProfileJsonAnswers.h"
#include "sim/bios/host/ProfileJsonMachine.h"

namespace simbios {
namespace {

// Bases may name bases; a chain this long is taken for a loop.
const int kMaxBaseDepth = 8;

// The name is required and holds 1 to SIM_BIOS_PROFILE_NAME_SIZE - 1 characters, so after the
// memset at least one zero byte always ends it.
void ReadName(const json& root, SIM_BIOS_PROFILE* profile) {
  std::string name = Text(Require(root, "", "name"), "name", SIM_BIOS_PROFILE_NAME_SIZE - 1, false);
  std::memset(profile->Name, 0, sizeof(profile->Name));
  std::memcpy(profile->Name, name.data(), name.size());
}

// A string of exactly four characters is packed with its first byte highest: "abcd" gives
// 0x61626364. Any other value, including longer or shorter text, goes through Number up to
// UINT32_MAX. So a four-digit string such as "1234" is packed as characters, not read as a decimal
// number.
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

// Every smi member is optional; an absent one keeps the value SimBiosProfileSetDefaults gave it.
void ReadSmi(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "smi";
  const json* smi =
      OptionalObject(root, "", "smi", {"commandPort", "function", "signature", "publishTelux", "teluxAddress"});
  if (smi == nullptr) {
    return;
  }
  OptionalNumber(*smi, path, "commandPort", &profile->SmiCommandPort);
  OptionalNumber(*smi, path, "function", &profile->SmiFunction);
  if (const json* value = Find(*smi, "signature")) {
    profile->Signature = Signature(*value, Child(path, "signature"));
  }
  OptionalFlag(*smi, path, "publishTelux", &profile->PublishTelux);
  OptionalNumber(*smi, path, "teluxAddress", &profile->TeluxAddress);
}

// A value that is not a string becomes "" and so falls through to the same error as an unknown
// word.
UINT8 PowerCutLeaves(const json& value) {
  const std::string text = value.is_string() ? value.get<std::string>() : "";
  if (text == "erased") {
    return SIM_BIOS_POWER_CUT_LEAVES_ERASED;
  }
  if (text == "half-programmed") {
    return SIM_BIOS_POWER_CUT_LEAVES_HALF_PROGRAMMED;
  }
  Fail("flash.powerCutLeaves", "must be \"erased\" or \"half-programmed\"");
}

// "flash", "romSize" and "blockMap" are required. BlockRunCount follows the array length, which
// Array caps at SIM_BIOS_MAX_BLOCK_RUNS so the writes to BlockRuns stay in bounds.
void ReadFlash(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "flash";
  const json& flash = Object(Require(root, "", "flash"), path, {"romSize", "blockMap", "locked", "powerCutLeaves"});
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

  if (const json* leaves = Find(flash, "powerCutLeaves")) {
    profile->FlashModel.PowerCutLeaves = PowerCutLeaves(*leaves);
  }

  // Reset first so that a profile without "locked" ends with no locked ranges, whatever the
  // defaults held.
  profile->LockedRangeCount = 0;
  if (const json* locked = Find(flash, "locked")) {
    const std::string lockedKey = "flash.locked";
    // Called only for its checks, which reject a non-array or more than SIM_BIOS_MAX_LOCKED_RANGES
    // entries. It must come before size(), which is also defined for non-arrays.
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
  const std::string path = "timing";
  const json* timing = OptionalObject(root, "", "timing", {"eraseBlockNs", "programByteNs", "readByteNs"});
  if (timing == nullptr) {
    return;
  }
  OptionalNumber(*timing, path, "eraseBlockNs", &profile->Cost.EraseBlockNs);
  OptionalNumber(*timing, path, "programByteNs", &profile->Cost.ProgramByteNs);
  OptionalNumber(*timing, path, "readByteNs", &profile->Cost.ReadByteNs);
}

// batteryBound is stored in the handshake answer, not in Power, though it is read from the power
// object.
void ReadPower(const json& root, SIM_BIOS_PROFILE* profile) {
  const std::string path = "power";
  const json* power = OptionalObject(root, "", "power", {"acPresent", "batteryPercent", "batteryBound"});
  if (power == nullptr) {
    return;
  }
  OptionalFlag(*power, path, "acPresent", &profile->Power.AcPresent);
  OptionalNumber(*power, path, "batteryPercent", &profile->Power.BatteryPercent);
  OptionalNumber(*power, path, "batteryBound", &profile->Handshake.BatteryBound);
}

// Turns the library's parse error into ProfileError, so the callers have a single exception type
// to catch.
json ParseText(const std::string& text) {
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    throw ProfileError(std::string("not valid JSON: ") + e.what());
  }
}

// The file's JSON with its bases merged underneath it: each file is a
// merge patch (RFC 7386) over the one its "base" names, relative to it.
json LoadTree(const std::string& path, int depth) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw ProfileError(path + ": cannot open the file");
  }
  // The whole file is read into memory and parsed in one piece.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  json tree;
  try {
    tree = ParseText(text);
  } catch (const ProfileError& e) {
    throw ProfileError(path + ": " + e.what());
  }
  // A root that is not an object cannot name a base and is returned as is; Interpret rejects it
  // later.
  const json* base = tree.is_object() ? Find(tree, "base") : nullptr;
  if (base == nullptr) {
    return tree;
  }
  // The non-empty check also keeps the basePath[0] read below in range.
  if (!base->is_string() || base->get<std::string>().empty()) {
    throw ProfileError(path + ": base: must be a file name");
  }
  // The top file is depth 0, so bases at depths 1 to 8 load, and a file at depth 8 that names
  // another base fails. This also ends loops such as a naming b and b naming a.
  if (depth == kMaxBaseDepth) {
    throw ProfileError(path + ": base: more than 8 bases in a chain");
  }
  std::string basePath = base->get<std::string>();
  // A relative base is taken from the naming file's directory: "p/x.json" with base "c.json" loads
  // "p/c.json". Absolute names and paths without a slash are used as given.
  size_t slash = path.rfind('/');
  if (basePath[0] != '/' && slash != std::string::npos) {
    basePath = path.substr(0, slash + 1) + basePath;
  }
  json merged = LoadTree(basePath, depth + 1);
  // "base" is removed before merging because Interpret's list of known top-level keys would reject
  // it.
  tree.erase("base");
  // RFC 7386: this file's members replace the base's, objects merge member by member, arrays
  // replace whole, and a null deletes the member.
  merged.merge_patch(tree);
  return merged;
}

void Interpret(const json& root, SIM_BIOS_PROFILE* profile, hostenv::MachineFacts* machine) {
  // The macro adds the answer keys that ReadAnswers reads, so any other top-level member is an
  // error.
  Object(root, "", {"name", "smi", "flash", "timing", "power", "machine", SIMBIOS_ANSWER_KEYS});
  // Filling a local copy leaves *profile untouched when any later step throws.
  SIM_BIOS_PROFILE parsed;
  SimBiosProfileSetDefaults(&parsed);
  ReadName(root, &parsed);
  ReadSmi(root, &parsed);
  ReadFlash(root, &parsed);
  ReadTiming(root, &parsed);
  ReadPower(root, &parsed);
  ReadAnswers(root, &parsed);
  // Checks that span several fields run only after every member has been read.
  if (const CHAR8* problem = SimBiosProfileCheck(&parsed)) {
    throw ProfileError(problem);
  }
  // Machine facts are read and checked even when machine is null, so a bad "machine" member still
  // fails the load before anything is copied out.
  hostenv::MachineFacts facts;
  ReadMachine(root, &facts);
  *profile = parsed;
  if (machine != nullptr) {
    *machine = std::move(facts);
  }
}

}  // namespace

bool ParseProfileJson(const std::string& text, SIM_BIOS_PROFILE* profile, std::string* error) {
  return ParseProfileJson(text, profile, nullptr, error);
}

bool LoadProfileJson(const std::string& path, SIM_BIOS_PROFILE* profile, std::string* error) {
  return LoadProfileJson(path, profile, nullptr, error);
}

bool ParseProfileJson(const std::string& text, SIM_BIOS_PROFILE* profile, hostenv::MachineFacts* machine,
                      std::string* error) {
  try {
    json root = ParseText(text);
    // Text has no file location to resolve a relative base name against, so only LoadProfileJson
    // accepts one.
    if (root.is_object() && Find(root, "base") != nullptr) {
      Fail("base", "only a profile file can name a base");
    }
    Interpret(root, profile, machine);
    return true;
  } catch (const ProfileError& e) {
    *error = e.what();
    return false;
  }
}

bool LoadProfileJson(const std::string& path, SIM_BIOS_PROFILE* profile, hostenv::MachineFacts* machine,
                     std::string* error) {
  try {
    json root = LoadTree(path, 0);
    // Only Interpret's errors get the path prefix here; LoadTree's errors already start with the
    // path of the file at fault, so no message is prefixed twice.
    try {
      Interpret(root, profile, machine);
    } catch (const ProfileError& e) {
      throw ProfileError(path + ": " + e.what());
    }
    return true;
  } catch (const ProfileError& e) {
    *error = e.what();
    return false;
  }
}

// The output is the header from SimBiosProfileFileHeader followed by the raw in-memory bytes of
// the struct, so its length is sizeof(header) + sizeof(profile).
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
  // Closing before the check means flush failures are caught too; a file that failed to open
  // leaves the stream failed and gives the same error.
  out.close();
  if (!out) {
    *error = path + ": cannot write the file";
    return false;
  }
  return true;
}

}  // namespace simbios
