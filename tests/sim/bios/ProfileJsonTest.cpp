// The JSON profile file: what it fills in, and the errors it gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ProfileText.h"
#include "sim/bios/host/ProfileJson.h"

namespace {

using simbios_test::kRom64k;
using simbios_test::TinyProfile;

// Builds flash members for a 64 KiB ROM plus a "locked" array of `ranges` identical one-byte
// ranges at 0xFFFF0000. The objects are joined by ", " with no comma before the first. Locked(17)
// gives one range more than the 16 the parser allows.
std::string Locked(int ranges) {
  std::string list;
  for (int i = 0; i < ranges; i++) {
    list += std::string(i == 0 ? "" : ", ") + R"({ "address": "0xFFFF0000", "length": 1 })";
  }
  return kRom64k + R"(, "locked": [ )" + list + " ]";
}

// TinyProfile("") carries only a name and the kRom64k flash object, so every other field must come
// from the parser's defaults.
TEST(SimBiosProfileJson, AMinimalProfileTakesTheDefaultsForTheRest) {
  SIM_BIOS_PROFILE profile;
  std::string error;
  ASSERT_TRUE(simbios::ParseProfileJson(TinyProfile(""), &profile, &error)) << error;
  SIM_BIOS_PROFILE defaults;
  SimBiosProfileSetDefaults(&defaults);
  EXPECT_STREQ("tiny", profile.Name);
  EXPECT_EQ(0x10000u, profile.RomSize);
  // The kRom64k block map of 16 blocks of 4096 bytes becomes a single run totalling 0x10000, the
  // ROM size.
  EXPECT_EQ(1u, profile.BlockRunCount);
  EXPECT_EQ(16u, profile.BlockRuns[0].Count);
  EXPECT_EQ(0xB2u, profile.SmiCommandPort);
  EXPECT_EQ(0xEF, profile.SmiFunction);
  EXPECT_EQ(SIM_BIOS_DEFAULT_SIGNATURE, profile.Signature);
  EXPECT_EQ(1, profile.PublishTelux);
  EXPECT_EQ(0xF0000u, profile.TeluxAddress);
  EXPECT_EQ(0u, profile.LockedRangeCount);
  // Compared with SimBiosProfileSetDefaults rather than literals, so the test follows whatever the
  // default costs are.
  EXPECT_EQ(defaults.Cost.EraseBlockNs, profile.Cost.EraseBlockNs);
  EXPECT_EQ(defaults.Cost.ReadByteNs, profile.Cost.ReadByteNs);
  EXPECT_EQ(1, profile.Power.AcPresent);
  EXPECT_EQ(100, profile.Power.BatteryPercent);
  EXPECT_EQ(SIM_BIOS_POWER_CUT_LEAVES_ERASED, profile.FlashModel.PowerCutLeaves);
}

TEST(SimBiosProfileJson, EveryKeyIsRead) {
  const char text[] = R"({
    "name": "every-key",
    "smi": { "commandPort": "0x100B2", "function": "0x5f", "signature": "ABCD",
             "publishTelux": false, "teluxAddress": "0xE0010" },
    "flash": { "romSize": "0x20000",
               "blockMap": [ { "count": 1, "blockSize": "0x10000" }, { "count": "16", "blockSize": 4096 } ],
               "locked": [ { "address": "0xFFFF0000", "length": 256 }, { "address": 4294967040, "length": 1 } ],
               "powerCutLeaves": "half-programmed" },
    "timing": { "eraseBlockNs": 1, "programByteNs": 2, "readByteNs": 3 },
    "power": { "acPresent": false, "batteryPercent": 101 }
  })";
  SIM_BIOS_PROFILE p;
  std::string error;
  ASSERT_TRUE(simbios::ParseProfileJson(text, &p, &error)) << error;
  EXPECT_STREQ("every-key", p.Name);
  // A command port above 0xFFFF is accepted, so the field is read as 32 bits.
  EXPECT_EQ(0x100B2u, p.SmiCommandPort);
  EXPECT_EQ(0x5F, p.SmiFunction);
  // The four-character signature packs the first character into the most significant byte: "ABCD"
  // becomes 0x41424344.
  EXPECT_EQ(0x41424344u, p.Signature);
  EXPECT_EQ(0, p.PublishTelux);
  EXPECT_EQ(0xE0010u, p.TeluxAddress);
  EXPECT_EQ(0x20000u, p.RomSize);
  // The runs 1 x 0x10000 and 16 x 0x1000 add up to the 0x20000 romSize. The second count is given
  // as the string "16" and is still read.
  ASSERT_EQ(2u, p.BlockRunCount);
  EXPECT_EQ(0x10000u, p.BlockRuns[0].BlockSize);
  EXPECT_EQ(16u, p.BlockRuns[1].Count);
  ASSERT_EQ(2u, p.LockedRangeCount);
  EXPECT_EQ(0xFFFF0000u, p.LockedRanges[0].Address);
  EXPECT_EQ(256u, p.LockedRanges[0].Length);
  // The address was written as the decimal number 4294967040, which is 0xFFFFFF00.
  EXPECT_EQ(0xFFFFFF00u, p.LockedRanges[1].Address);
  EXPECT_EQ(SIM_BIOS_POWER_CUT_LEAVES_HALF_PROGRAMMED, p.FlashModel.PowerCutLeaves);
  EXPECT_EQ(1u, p.Cost.EraseBlockNs);
  EXPECT_EQ(2u, p.Cost.ProgramByteNs);
  EXPECT_EQ(3u, p.Cost.ReadByteNs);
  EXPECT_EQ(0, p.Power.AcPresent);
  // 101 is kept as given; only values above 255 are refused, per the batteryPercent case below.
  EXPECT_EQ(101, p.Power.BatteryPercent);
}

// Each error is a substring that must appear somewhere in the parser's message. Messages name the
// key by its dotted path, with array indexes as in flash.blockMap[0].
TEST(SimBiosProfileJson, BadProfilesAreRefusedNamingTheKey) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"{", "not valid JSON"},
      {"[]", "profile: must be an object"},
      {TinyProfile(R"("colour": "red")"), "colour: unknown key"},
      {TinyProfile(R"("smi": { "port": 178 })"), "smi.port: unknown key"},
      {TinyProfile(R"("power": { "acPresent": true, "battery": 5 })"), "power.battery: unknown key"},
      {R"({ "flash": { "romSize": 4096, "blockMap": [ { "count": 1, "blockSize": 4096 } ] } })", "name: missing"},
      {R"({ "name": "x" })", "flash: missing"},
      {TinyProfile("", R"("blockMap": [])"), "flash.romSize: missing"},
      {TinyProfile("", R"("romSize": 4096)"), "flash.blockMap: missing"},
      {R"({ "name": "", "flash": { "romSize": 4096, "blockMap": [ { "count": 1, "blockSize": 4096 } ] } })",
       "name: must be 1 to 31"},
      {R"({ "name": "a name that is far too long to fit", "flash": { "romSize": 4096, "blockMap": [] } })",
       "name: must be 1 to 31"},
      {TinyProfile(R"("smi": { "function": 256 })"), "smi.function: 256 is out of range 0..255"},
      {TinyProfile(R"("smi": { "function": -1 })"), "smi.function: -1 is out of range"},
      {TinyProfile(R"("smi": { "function": 1.5 })"), "smi.function: must be a whole number"},
      {TinyProfile(R"("smi": { "commandPort": "0x100000000" })"), "smi.commandPort: \"0x100000000\" is out of range"},
      {TinyProfile(R"("smi": { "commandPort": "0xB2h" })"), "smi.commandPort: \"0xB2h\" is not a number"},
      {TinyProfile(R"("smi": { "signature": "$H8" })"), "smi.signature: \"$H8\" is not a number"},
      {TinyProfile(R"("smi": { "publishTelux": 1 })"), "smi.publishTelux: must be true or false"},
      {TinyProfile(R"("smi": { "teluxAddress": "0xFFFFA" })"), "smi.teluxAddress: outside the legacy area"},
      {TinyProfile(R"("smi": { "teluxAddress": "0xDFFF0" })"), "smi.teluxAddress: outside the legacy area"},
      {TinyProfile(R"("power": { "batteryPercent": 256 })"), "power.batteryPercent: 256 is out of range 0..255"},
      {TinyProfile(R"("timing": { "readByteNs": 4294967296 })"), "timing.readByteNs: 4294967296 is out of range"},
      {TinyProfile(R"("timing": [])"), "timing: must be an object"},
      {TinyProfile("", R"("romSize": "0x10000100", "blockMap": [])"), "flash.romSize: \"0x10000100\" is out of range"},
      {TinyProfile("", R"("romSize": 65536, "blockMap": [ { "count": 15, "blockSize": 4096 } ])"),
       "flash.blockMap: the blocks do not add up to flash.romSize"},
      {TinyProfile("", R"("romSize": 65536, "blockMap": [ { "count": 16, "blockSize": 4000 } ])"),
       "flash.blockMap: a block size is not a non-zero multiple of 256"},
      {TinyProfile("", R"("romSize": 65536, "blockMap": [ { "count": 16 } ])"), "flash.blockMap[0].blockSize: missing"},
      {TinyProfile("", R"("romSize": 65536, "blockMap": [ { "count": 16, "blockSize": 4096, "erase": 1 } ])"),
       "flash.blockMap[0].erase: unknown key"},
      {TinyProfile("", R"("romSize": 65536, "blockMap": {})"), "flash.blockMap: must be an array"},
      {TinyProfile("", R"("romSize": 4194304, "blockMap": [ { "count": 16384, "blockSize": 256 } ])"),
       "flash.blockMap: more than 8192 blocks"},
      {TinyProfile("", kRom64k + R"(, "locked": [ { "address": "0xFFFEFFFF", "length": 2 } ])"),
       "flash.locked: a range lies outside the ROM"},
      {TinyProfile("", kRom64k + R"(, "locked": [ { "address": "0xFFFFFFFF", "length": 2 } ])"),
       "flash.locked: a range lies outside the ROM"},
      {TinyProfile("", kRom64k + R"(, "locked": [ { "address": "0xFFFF0000", "length": 0 } ])"),
       "flash.locked: a range has a length of 0"},
      {TinyProfile("", kRom64k + R"(, "locked": [ { "address": "0xFFFF0000" } ])"), "flash.locked[0].length: missing"},
      {TinyProfile("", Locked(17)), "flash.locked: more than 16 entries"},
      {TinyProfile("", kRom64k + R"(, "powerCutLeaves": "programmed")"),
       "flash.powerCutLeaves: must be \"erased\" or \"half-programmed\""},
      {TinyProfile("", kRom64k + R"(, "powerCutLeaves": 1)"), "flash.powerCutLeaves: must be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The profile is filled with defaults and copied first, so the memcmp below can show that a
    // refused text changes no byte of it.
    SIM_BIOS_PROFILE profile;
    SimBiosProfileSetDefaults(&profile);
    const SIM_BIOS_PROFILE before = profile;
    std::string error;
    EXPECT_FALSE(simbios::ParseProfileJson(c.text, &profile, &error));
    // find() lets a case give only the start of a longer message, as with "flash.powerCutLeaves:
    // must be".
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    EXPECT_EQ(0, std::memcmp(&before, &profile, sizeof(profile)));
  }
}

// LoadProfileJson puts the path in front of the reason when the file cannot be opened.
TEST(SimBiosProfileJson, AMissingFileIsNamed) {
  SIM_BIOS_PROFILE profile;
  std::string error;
  EXPECT_FALSE(simbios::LoadProfileJson("/nonexistent/profile.json", &profile, &error));
  EXPECT_EQ("/nonexistent/profile.json: cannot open the file", error);
}

// Each case checks the ROM size, the number of block runs and the block size of the last run of a
// profile shipped in UPD_PROFILE_DIR.
TEST(SimBiosProfileJson, TheShippedProfilesLoad) {
  struct Case {
    const char* file;
    UINT32 romSize, runs, lastBlockSize;
  } cases[] = {
      {"legacy-8m.json", 0x800000, 1, 0x1000},
      {"legacy-16m.json", 0x1000000, 2, 0x1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SIM_BIOS_PROFILE profile;
    std::string error;
    ASSERT_TRUE(simbios::LoadProfileJson(std::string(UPD_PROFILE_DIR "/") + c.file, &profile, &error)) << error;
    EXPECT_EQ(c.romSize, profile.RomSize);
    EXPECT_EQ(c.runs, profile.BlockRunCount);
    // runs is at least 1 in every case, so runs - 1 is always a valid index.
    EXPECT_EQ(c.lastBlockSize, profile.BlockRuns[c.runs - 1].BlockSize);
  }
}

}  // namespace
