// The JSON keys that say what the BIOS answers, profiles built on a base
// profile, and the profiles that ship.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "ProfileText.h"
#include "sim/bios/host/ProfileJson.h"

namespace {

using simbios_test::TinyProfile;

// Tests the JSON sections that set what the simulated BIOS answers: the defaults when they are
// absent, and the rule behind each refusal, checked through its error text. It also tests profile
// files chained through "base" as merge patches, and that every shipped profile loads and differs
// where expected. Entries builds an entries object from one repeated entry, so the count-limit
// cases stay short.
std::string Entries(const std::string& entry, int count) {
  std::string list;
  for (int i = 0; i < count; i++) {
    // Separators go only between entries, so count 2 gives "e, e" and count 0 gives an empty
    // array.
    list += (i == 0 ? "" : ", ") + entry;
  }
  return R"({ "entries": [ )" + list + " ] }";
}

TEST(SimBiosProfileAnswersJson, EveryAnswerKeyIsRead) {
  // One profile sets every answer key; numbers appear both as JSON numbers and as hex strings, and
  // the parser accepts either form.
  const std::string text = TinyProfile(R"(
    "power": { "batteryBound": 35 },
    "platform": { "vendorId": "0x1656", "dsdtOemId": "VARAZA", "setupMode": 1, "antiTheft": "0xC7" },
    "handshake": { "permission": 0, "majorVersion": "0x15", "minorVersion": 3, "help1": "0xDEADBEEF", "help2": 7,
                   "biosCheck": { "size": 12, "checkBvdt": 0 },
                   "commandFilter": { "bits": [1, 2, 3, 4, 5, 6, 7, "0xFF"], "offset": 1016, "length": 4096 } },
    "platformInfo": { "modelName": "Model", "modelVersion": "", "switches": "0x80", "extendSwitch": 1 },
    "flashPart": { "vendor": "Vendor", "partType": "Type", "deviceId": "0xC22018", "sizeIndex": "0xFF",
                   "sizeSpecified": "0x400000", "blocksPerEntry": 1, "answerCount": 4097 },
    "romMaps": {
      "protected": { "entries": [ { "type": "0x0F", "address": "0xFFFF1000", "size": 4096 } ], "answerCount": 300 },
      "private": { "entries": [ { "address": "0xFFFF2000", "size": 256 } ] },
      "whole": { "entries": [ { "type": 255, "address": 0, "size": 0 },
                              { "type": 3, "address": "0xFFFF0000", "size": "0x10000", "attributes": "0x80000000" } ] }
    },
    "descriptorRegions": {
      "current": { "entries": [ { "type": "0x20", "offset": "0x1000", "size": "0x2000", "access": "0x0B" } ],
                   "answerCount": 6 },
      "new": { "entries": [ { "type": 1, "offset": 0, "size": 65536 } ] }
    })");
  SIM_BIOS_PROFILE p;
  std::string error;
  ASSERT_TRUE(simbios::ParseProfileJson(text, &p, &error)) << error;
  EXPECT_EQ(35, p.Handshake.BatteryBound);
  EXPECT_EQ(0x1656, p.Platform.VendorId);
  // DsdtOemId is six raw bytes with no terminator, so it is compared with memcmp.
  EXPECT_EQ(0, std::memcmp("VARAZA", p.Platform.DsdtOemId, 6));
  // Giving setupMode sets both its value and its Present flag, so a value of 0 can be told apart
  // from an absent key.
  EXPECT_EQ(1, p.Platform.SetupModePresent);
  EXPECT_EQ(1, p.Platform.SetupMode);
  EXPECT_EQ(0xC7, p.Platform.AntiTheft);
  EXPECT_EQ(0, p.Handshake.Permission);
  EXPECT_EQ(0x15, p.Handshake.MajorVersion);
  EXPECT_EQ(3, p.Handshake.MinorVersion);
  EXPECT_EQ(0xDEADBEEFu, p.Handshake.Help1);
  EXPECT_EQ(7u, p.Handshake.Help2);
  // Giving the biosCheck or commandFilter object sets that object's Present flag.
  EXPECT_EQ(1, p.Handshake.BiosCheckPresent);
  EXPECT_EQ(12u, p.Handshake.BiosCheckSize);
  EXPECT_EQ(0, p.Handshake.CheckBvdt);
  EXPECT_EQ(1, p.Handshake.CommandFilterPresent);
  const UINT8 bits[8] = {1, 2, 3, 4, 5, 6, 7, 0xFF};
  EXPECT_EQ(0, std::memcmp(bits, p.Handshake.CommandFilter, 8));
  EXPECT_EQ(1016u, p.Handshake.CommandFilterOffset);
  EXPECT_EQ(4096u, p.Handshake.CommandFilterLength);
  EXPECT_STREQ("Model", p.PlatformInfo.ModelName);
  // An empty modelVersion leaves all SIM_BIOS_MODEL_VERSION_SIZE bytes zero.
  EXPECT_EQ(std::string(SIM_BIOS_MODEL_VERSION_SIZE, '\0'),
            std::string(p.PlatformInfo.ModelVersion, SIM_BIOS_MODEL_VERSION_SIZE));
  EXPECT_EQ(0x80, p.PlatformInfo.Switches);
  EXPECT_EQ(1u, p.PlatformInfo.ExtendSwitch);
  EXPECT_STREQ("Vendor", p.FlashPart.Vendor);
  EXPECT_STREQ("Type", p.FlashPart.PartType);
  EXPECT_EQ(0xC22018u, p.FlashPart.DeviceId);
  // sizeIndex 0xFF still counts as set, because SizeIndexSet records that the key was given,
  // whatever its value.
  EXPECT_EQ(1, p.FlashPart.SizeIndexSet);
  EXPECT_EQ(0xFF, p.FlashPart.SizeIndex);
  EXPECT_EQ(1, p.FlashPart.SizeSpecifiedSet);
  EXPECT_EQ(0x400000u, p.FlashPart.SizeSpecified);
  EXPECT_EQ(1, p.FlashPart.BlocksPerEntry);
  EXPECT_EQ(4097u, p.FlashPart.AnswerCount);
  ASSERT_EQ(1u, p.ProtectedMap.Count);
  EXPECT_EQ(300u, p.ProtectedMap.AnswerCount);
  EXPECT_EQ(0x0F, p.ProtectedMap.Entries[0].Type);
  EXPECT_EQ(0xFFFF1000u, p.ProtectedMap.Entries[0].Start);
  EXPECT_EQ(4096u, p.ProtectedMap.Entries[0].Size);
  ASSERT_EQ(1u, p.PrivateMap.Count);
  EXPECT_EQ(0xFFFF2000u, p.PrivateMap.Entries[0].Start);
  EXPECT_EQ(256u, p.PrivateMap.Entries[0].Size);
  ASSERT_EQ(2u, p.WholeMap.Count);
  // The whole map takes an entry of type 255 and size 0, both of which the protected map refuses
  // in the cases below.
  EXPECT_EQ(0xFF, p.WholeMap.Entries[0].Type);
  EXPECT_EQ(0u, p.WholeMap.Entries[0].Size);
  EXPECT_EQ(0x80000000u, p.WholeMap.Entries[1].Attributes);
  ASSERT_EQ(1u, p.CurrentRegions.Count);
  EXPECT_EQ(6u, p.CurrentRegions.AnswerCount);
  EXPECT_EQ(0x20, p.CurrentRegions.Entries[0].Type);
  EXPECT_EQ(0x1000u, p.CurrentRegions.Entries[0].Start);
  EXPECT_EQ(0x2000u, p.CurrentRegions.Entries[0].Size);
  EXPECT_EQ(0x0Bu, p.CurrentRegions.Entries[0].Attributes);
  ASSERT_EQ(1u, p.NewRegions.Count);
  // A descriptor region with no access key gets Attributes 0.
  EXPECT_EQ(0u, p.NewRegions.Entries[0].Attributes);
}

TEST(SimBiosProfileAnswersJson, WithoutAnswerKeysTheBiosAnswersTheDefaults) {
  SIM_BIOS_PROFILE p;
  std::string error;
  ASSERT_TRUE(simbios::ParseProfileJson(TinyProfile(""), &p, &error)) << error;
  EXPECT_EQ(0x8086, p.Platform.VendorId);
  EXPECT_EQ(0, p.Platform.SetupModePresent);
  EXPECT_EQ(0, p.Platform.AntiTheft);
  EXPECT_EQ(1, p.Handshake.Permission);
  EXPECT_EQ(0x16, p.Handshake.MajorVersion);
  EXPECT_EQ(0, p.Handshake.BiosCheckPresent);
  EXPECT_EQ(0, p.Handshake.CommandFilterPresent);
  EXPECT_EQ(0, p.FlashPart.SizeIndexSet);
  EXPECT_EQ(0u, p.FlashPart.AnswerCount);
  // The five lists are summed, so a single nonempty list fails this check.
  EXPECT_EQ(0u, p.ProtectedMap.Count + p.PrivateMap.Count + p.WholeMap.Count + p.CurrentRegions.Count +
                    p.NewRegions.Count);
}

TEST(SimBiosProfileAnswersJson, BadAnswerValuesAreRefusedNamingTheKey) {
  // A valid protected-map entry; Entries repeats it 65 times to go one past the 64-entry cap.
  const std::string protectedEntry = R"({ "type": 2, "address": "0xFFFF0000", "size": 4096 })";
  // Each case adds one bad section to a tiny profile and names a fragment the error must contain.
  // The rules covered include range limits, string length and printable-only rules, 8 filter bytes
  // with an offset in 26..1016, answerCount needing an entry, and types allowed per map. Entries
  // must also have a nonzero size and lie inside the ROM.
  struct Case {
    std::string extra;
    const char* error;
  } cases[] = {
      {R"("platform": { "maker": 1 })", "platform.maker: unknown key"},
      {R"("platform": { "vendorId": "0x10000" })", "platform.vendorId: \"0x10000\" is out of range 0..65535"},
      {R"("platform": { "dsdtOemId": "TOOLONG" })", "platform.dsdtOemId: must be 0 to 6 printable"},
      {R"("platform": { "dsdtOemId": 5 })", "platform.dsdtOemId: must be 0 to 6 printable"},
      {R"("platform": { "setupMode": 2 })", "platform.setupMode: 2 is out of range 0..1"},
      {R"("platform": { "antiTheft": 256 })", "platform.antiTheft: 256 is out of range 0..255"},
      {R"("power": { "batteryBound": -1 })", "power.batteryBound: -1 is out of range"},
      {R"("handshake": { "permission": "yes" })", "handshake.permission: \"yes\" is not a number"},
      {R"("handshake": { "biosCheck": { "size": 13, "present": true } })", "handshake.biosCheck.present: unknown key"},
      {R"("handshake": { "commandFilter": { "bits": [1, 2, 3] } })", "handshake.commandFilter.bits: must hold 8 bytes"},
      {R"("handshake": { "commandFilter": { "bits": [1, 2, 3, 4, 5, 6, 7, 8, 9] } })",
       "handshake.commandFilter.bits: more than 8 entries"},
      {R"("handshake": { "commandFilter": { "bits": [1, 2, 3, 4, 5, 6, 7, 256] } })",
       "handshake.commandFilter.bits[7]: 256 is out of range"},
      {R"("handshake": { "commandFilter": { "offset": 32 } })", "handshake.commandFilter.bits: missing"},
      {R"("handshake": { "commandFilter": { "bits": [0,0,0,0,0,0,0,0], "offset": 25 } })",
       "handshake.commandFilter.offset: outside 26..1016"},
      {R"("handshake": { "commandFilter": { "bits": [0,0,0,0,0,0,0,0], "offset": 1017 } })",
       "handshake.commandFilter.offset: outside 26..1016"},
      {R"("platformInfo": { "modelName": "a name of thirty-three characters" })",
       "platformInfo.modelName: must be 0 to 32 printable"},
      {R"("platformInfo": { "modelVersion": "tab\there" })", "platformInfo.modelVersion: must be 0 to 128 printable"},
      {R"("platformInfo": { "switches": 256 })", "platformInfo.switches: 256 is out of range"},
      {R"("flashPart": { "vendor": "thirty-two characters of vendor!" })",
       "flashPart.vendor: must be 0 to 31 printable"},
      {R"("flashPart": { "sizeIndex": 256 })", "flashPart.sizeIndex: 256 is out of range"},
      {R"("flashPart": { "blocksPerEntry": 0 })", "flashPart.blocksPerEntry: must be 1 to 65535"},
      {R"("flashPart": { "blocksPerEntry": 65536 })", "flashPart.blocksPerEntry: 65536 is out of range"},
      {R"("flashPart": { "answerCount": "0x100000000" })", "flashPart.answerCount: \"0x100000000\" is out of range"},
      {R"("romMaps": { "protected": [] })", "romMaps.protected: must be an object"},
      {R"("romMaps": { "protected": { "answerCount": 3 } })", "romMaps.protected.entries: missing"},
      {R"("romMaps": { "protected": { "entries": [], "answerCount": 3 } })",
       "romMaps.protected: answerCount needs at least one entry"},
      {R"("romMaps": { "protected": )" + Entries(protectedEntry, 65) + " }", "romMaps.protected.entries: more than 64"},
      {R"("romMaps": { "protected": )" + Entries(R"({ "type": 255, "address": "0xFFFF0000", "size": 1 })", 1) + " }",
       "romMaps.protected: an entry has a type this map cannot carry"},
      {R"("romMaps": { "protected": )" + Entries(R"({ "type": 2, "address": "0xFFFEF000", "size": 8192 })", 1) +
           " }",
       "romMaps.protected: an entry lies outside the ROM"},
      {R"("romMaps": { "protected": )" + Entries(R"({ "type": 2, "address": "0xFFFF0000", "size": 0 })", 1) + " }",
       "romMaps.protected: an entry has a size of 0"},
      {R"("romMaps": { "protected": )" + Entries(R"({ "address": "0xFFFF0000", "size": 1 })", 1) + " }",
       "romMaps.protected.entries[0].type: missing"},
      {R"("romMaps": { "private": )" + Entries(R"({ "type": 1, "address": "0xFFFF0000", "size": 1 })", 1) + " }",
       "romMaps.private.entries[0].type: unknown key"},
      {R"("romMaps": { "private": )" + Entries(R"({ "address": 255, "size": 1 })", 1) + " }",
       "romMaps.private: an entry lies outside the ROM"},
      {R"("romMaps": { "whole": )" + Entries(R"({ "type": 3, "address": "0xFFFFF000", "size": 8192 })", 1) + " }",
       "romMaps.whole: an entry lies outside the ROM"},
      {R"("romMaps": { "whole": )" +
           Entries(R"({ "type": 3, "address": "0xFFFF0000", "size": 1, "attributes": "0x100000000" })", 1) + " }",
       "romMaps.whole.entries[0].attributes: \"0x100000000\" is out of range"},
      {R"("descriptorRegions": { "current": )" + Entries(R"({ "type": 1, "offset": 0, "size": 1, "access": 256 })", 1) +
           " }",
       "descriptorRegions.current.entries[0].access: 256 is out of range 0..255"},
      {R"("descriptorRegions": { "new": )" + Entries(R"({ "type": 1, "offset": "0xF000", "size": "0x2000" })", 1) +
           " }",
       "descriptorRegions.new: an entry lies outside the ROM"},
      {R"("descriptorRegions": { "new": )" + Entries(R"({ "type": 1, "address": 0, "size": 1 })", 1) + " }",
       "descriptorRegions.new.entries[0].address: unknown key"},
      {R"("descriptorRegions": { "old": {} })", "descriptorRegions.old: unknown key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    SIM_BIOS_PROFILE profile;
    SimBiosProfileSetDefaults(&profile);
    // The defaults are copied first, so the memcmp below proves that a refused parse leaves the
    // output untouched, byte for byte.
    const SIM_BIOS_PROFILE before = profile;
    std::string error;
    EXPECT_FALSE(simbios::ParseProfileJson(TinyProfile(c.extra), &profile, &error));
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    EXPECT_EQ(0, std::memcmp(&before, &profile, sizeof(profile)));
  }
}

class SimBiosProfileBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the directory name keeps test processes that share TempDir apart; "sub"
    // holds the chained files one folder down.
    dir_ = std::filesystem::path(::testing::TempDir()) / ("simbios-base-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "sub");
  }
  // Removes the whole tree, including every file the test wrote.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    // The temporary ofstream closes at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream((dir_ / name).string()) << text;
    return (dir_ / name).string();
  }
  std::filesystem::path dir_;
};

TEST_F(SimBiosProfileBaseTest, AProfileFileIsAMergePatchOverItsBase) {
  // The base sets vendorId, setupMode, the model name and version, and two private entries.
  // middle, one folder down, names the base by a relative path and overrides modelVersion. top
  // names middle relative to its own folder, removes setupMode with null and replaces the private
  // entries.
  Write("base.json", TinyProfile(R"("platform": { "vendorId": "0x1028", "setupMode": 1 },
      "platformInfo": { "modelName": "Base", "modelVersion": "1.0" },
      "romMaps": { "private": { "entries": [ { "address": "0xFFFF2000", "size": 256 },
                                            { "address": "0xFFFF3000", "size": 256 } ] } })"));
  Write("sub/middle.json", R"({ "base": "../base.json", "platformInfo": { "modelVersion": "2.0" } })");
  const std::string top = Write("sub/top.json", R"({ "base": "middle.json", "name": "top",
      "platform": { "setupMode": null },
      "romMaps": { "private": { "entries": [ { "address": "0xFFFF4000", "size": 16 } ] } } })");
  SIM_BIOS_PROFILE p;
  std::string error;
  std::vector<std::string> files;
  // files lists each file read, top first. A base path is joined to the naming file's folder
  // without normalising, as the sub/../base.json entry shows.
  ASSERT_TRUE(simbios::LoadProfileJson(top, &p, nullptr, &files, &error)) << error;
  EXPECT_EQ(files, (std::vector<std::string>{top, (dir_ / "sub/middle.json").string(),
                                             (dir_ / "sub/../base.json").string()}));
  EXPECT_STREQ("top", p.Name);
  EXPECT_EQ(0x1028, p.Platform.VendorId);     // from the base
  EXPECT_EQ(0, p.Platform.SetupModePresent);  // removed by null
  EXPECT_STREQ("Base", p.PlatformInfo.ModelName);
  EXPECT_STREQ("2.0", p.PlatformInfo.ModelVersion);  // from the middle
  ASSERT_EQ(1u, p.PrivateMap.Count);                 // arrays are replaced whole
  EXPECT_EQ(0xFFFF4000u, p.PrivateMap.Entries[0].Start);
}

TEST_F(SimBiosProfileBaseTest, ABaseThatCannotServeIsNamed) {
  Write("loop.json", R"({ "base": "loop.json", "name": "loop" })");
  Write("number.json", R"({ "base": 7, "name": "number" })");
  Write("missing.json", R"({ "base": "nowhere.json", "name": "missing" })");
  Write("broken.json", "{ ");
  Write("on-broken.json", R"({ "base": "broken.json" })");
  Write("on-folder.json", R"({ "base": "sub", "name": "on-folder" })");
  // The failing chains are: a file that bases on itself, which runs into the 8-base limit; a base
  // that is a number; a missing file; invalid JSON; and a directory, used either as a base or as
  // the file loaded.
  struct Case {
    const char* file;
    std::string error;
  } cases[] = {
      {"loop.json", "base: more than 8 bases in a chain"},
      {"number.json", "number.json: base: must be a file name"},
      {"missing.json", "nowhere.json: cannot open: No such file or directory"},
      {"on-broken.json", "broken.json: not valid JSON"},
      {"on-folder.json", "sub: not a regular file"},
      {"sub", "sub: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SIM_BIOS_PROFILE p;
    std::string error;
    EXPECT_FALSE(simbios::LoadProfileJson((dir_ / c.file).string(), &p, &error));
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
  }
  SIM_BIOS_PROFILE p;
  std::string error;
  // ParseProfileJson has no file to resolve a base against, so a base key in plain text is refused
  // outright.
  EXPECT_FALSE(simbios::ParseProfileJson(R"({ "base": "legacy-8m.json" })", &p, &error));
  EXPECT_EQ("base: only a profile file can name a base", error);
}

TEST(SimBiosShippedProfiles, EveryShippedProfileLoadsUnderItsOwnName) {
  int count = 0;
  // Every .json file in the directory must load, carry its file stem as Name, and get null from
  // SimBiosProfileCheck.
  for (const auto& file : std::filesystem::directory_iterator(UPD_PROFILE_DIR)) {
    if (file.path().extension() != ".json") {
      continue;
    }
    SCOPED_TRACE(file.path().string());
    SIM_BIOS_PROFILE profile;
    std::string error;
    ASSERT_TRUE(simbios::LoadProfileJson(file.path().string(), &profile, &error)) << error;
    EXPECT_EQ(file.path().stem().string(), profile.Name);
    EXPECT_EQ(nullptr, SimBiosProfileCheck(&profile));
    count++;
  }
  // 9 is the number of variants checked in the test below.
  EXPECT_LE(9, count);  // the directory was found and read
}

TEST(SimBiosShippedProfiles, TheVariantsDifferWhereTheirRulesLook) {
  // Each shipped variant is checked on its ROM size, vendor id and six-byte OEM id, and on the
  // three flags that set variants apart. Every variant must also carry protected, private,
  // whole-map and current-region entries.
  struct Case {
    const char* file;
    UINT32 romSize;
    UINT16 vendorId;
    const char* oemId;
    UINT8 setupModePresent, antiTheft, commandFilterPresent;
  } cases[] = {
      {"legacy-8m.json", 0x800000, 0x8086, "KESTRL", 0, 0x00, 0},
      {"legacy-16m.json", 0x1000000, 0x8086, "HARIER", 0, 0x00, 0},
      {"dell-0x1028.json", 0x800000, 0x1028, "DELL  ", 0, 0x00, 0},
      {"toshiba-0x1179.json", 0x800000, 0x1179, "TOSCPL", 0, 0x00, 0},
      {"lenovo-0x17aa.json", 0x1000000, 0x17AA, "LENOVO", 0, 0x00, 0},
      {"acer-varaza.json", 0x800000, 0x1656, "VARAZA", 0, 0x00, 0},
      {"secure-boot.json", 0x1000000, 0x8086, "HARIER", 1, 0x00, 0},
      {"anti-theft-stolen.json", 0x800000, 0x8086, "KESTRL", 0, 0x81, 0},
      {"command-filter.json", 0x800000, 0x8086, "KESTRL", 0, 0x00, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SIM_BIOS_PROFILE p;
    std::string error;
    ASSERT_TRUE(simbios::LoadProfileJson(std::string(UPD_PROFILE_DIR "/") + c.file, &p, &error)) << error;
    EXPECT_EQ(c.romSize, p.RomSize);
    EXPECT_EQ(c.vendorId, p.Platform.VendorId);
    // The OEM id is compared as six raw bytes, so any space padding must match exactly.
    EXPECT_EQ(std::string(c.oemId), std::string(p.Platform.DsdtOemId, 6));
    EXPECT_EQ(c.setupModePresent, p.Platform.SetupModePresent);
    EXPECT_EQ(c.antiTheft, p.Platform.AntiTheft);
    EXPECT_EQ(c.commandFilterPresent, p.Handshake.CommandFilterPresent);
    EXPECT_LT(0u, p.ProtectedMap.Count);
    EXPECT_LT(0u, p.PrivateMap.Count);
    EXPECT_LT(0u, p.WholeMap.Count);
    EXPECT_LT(0u, p.CurrentRegions.Count);
  }
}

}  // namespace
