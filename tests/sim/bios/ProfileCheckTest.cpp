// SimBiosProfileCheck on what only a binary profile can carry: counts
// beyond the arrays, flags other than 0 and 1, text that is not padded.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "sim/bios/Profile.h"

namespace {

// Builds the baseline every case starts from: the defaults plus one whole-map entry of type 03h
// whose start 0xFFF00000 plus length 0x100000 ends exactly at 4 GiB. The first test shows
// SimBiosProfileCheck accepts it, so a refusal in the second test comes from that case's one
// change.
SIM_BIOS_PROFILE Valid() {
  SIM_BIOS_PROFILE profile;
  SimBiosProfileSetDefaults(&profile);
  profile.WholeMap.Count = 1;
  profile.WholeMap.Entries[0] = {0x03, {}, 0xFFF00000u, 0x100000, 0};
  return profile;
}

TEST(SimBiosProfileCheck, TheDefaultsAndAFullMapPass) {
  SIM_BIOS_PROFILE profile = Valid();
  EXPECT_EQ(nullptr, SimBiosProfileCheck(&profile));
  // Fills the protected map to its full count. Every entry has type 02h and covers 0xFF800000 plus
  // 0x800000, which also ends at 4 GiB.
  profile.ProtectedMap.Count = SIM_BIOS_MAX_MAP_ENTRIES;
  for (auto& entry : profile.ProtectedMap.Entries) {
    entry = {0x02, {}, 0xFF800000u, 0x800000, 0};
  }
  // With entries present, the largest UINT32 answer count still passes. Only an answer count over
  // an empty map is refused, as the "answerCount needs at least one entry" case shows.
  profile.ProtectedMap.AnswerCount = 0xFFFFFFFFu;
  EXPECT_EQ(nullptr, SimBiosProfileCheck(&profile));
}

TEST(SimBiosProfileCheck, WhatOnlyABinaryProfileCanCarryIsRefused) {
  // error is a prefix that the returned message must begin with. spoil changes exactly one thing
  // in a fresh Valid() profile.
  struct Case {
    const char* error;
    std::function<void(SIM_BIOS_PROFILE&)> spoil;
  } cases[] = {
      {"romMaps.whole: more than 64 entries", [](auto& p) { p.WholeMap.Count = SIM_BIOS_MAX_MAP_ENTRIES + 1; }},
      {"romMaps.protected: more than 64 entries", [](auto& p) { p.ProtectedMap.Count = 0xFFFFFFFFu; }},
      {"descriptorRegions.new: answerCount needs at least one entry", [](auto& p) { p.NewRegions.AnswerCount = 1; }},
      {"romMaps.private: an entry has a type this map cannot carry",
       [](auto& p) { p.PrivateMap = {1, 0, {{0x01, {}, 0xFFF00000u, 16, 0}}}; }},
      {"romMaps.protected: an entry's attributes are out of range",
       [](auto& p) { p.ProtectedMap = {1, 0, {{0x01, {}, 0xFFF00000u, 16, 1}}}; }},
      {"descriptorRegions.current: an entry's attributes are out of range",
       [](auto& p) { p.CurrentRegions = {1, 0, {{0x01, {}, 0, 16, 0x100}}}; }},
      {"descriptorRegions.current: an entry lies outside the ROM",
       [](auto& p) { p.CurrentRegions = {1, 0, {{0x01, {}, 0xFFFFFFF0u, 0x20, 0}}}; }},
      {"romMaps.whole: an entry lies outside the ROM",
       [](auto& p) { p.WholeMap.Entries[0] = {0x03, {}, 0xFFFFFFF0u, 0x20, 0}; }},
      {"platform.setupMode: not 0 or 1", [](auto& p) { p.Platform.SetupModePresent = 2; }},
      {"flash.powerCutLeaves: neither erased nor half-programmed", [](auto& p) { p.FlashModel.PowerCutLeaves = 2; }},
      {"platform.setupMode: not 0 or 1", [](auto& p) { p.Platform.SetupMode = 3; }},
      {"flashPart: a presence flag is not 0 or 1", [](auto& p) { p.FlashPart.SizeIndexSet = 2; }},
      {"handshake: a presence flag is not 0 or 1", [](auto& p) { p.Handshake.CommandFilterPresent = 0xFF; }},
      {"platform.dsdtOemId: not printable ASCII", [](auto& p) { p.Platform.DsdtOemId[2] = '\n'; }},
      {"platformInfo.modelName: not printable ASCII, zero-padded",
       [](auto& p) { std::memcpy(p.PlatformInfo.ModelName, "ab\0c", 4); }},
      {"platformInfo.modelVersion: not printable ASCII", [](auto& p) { p.PlatformInfo.ModelVersion[127] = 'x'; }},
      {"flashPart.vendor: not up to 31 printable ASCII characters",
       [](auto& p) { std::memset(p.FlashPart.Vendor, 'v', SIM_BIOS_FLASH_TEXT_SIZE); }},
      {"flashPart.partType: not printable ASCII", [](auto& p) { p.FlashPart.PartType[0] = char(0x80); }},
      {"flash.blockMap: a block size above 0xFFFE00 does not fit the 13h block map",
       [](auto& p) {
         // 16 MiB in one block of 0x1000000 bytes. The count and size still add up to RomSize, so
         // the only rule broken is the block-size ceiling named in the message.
         p.RomSize = 0x1000000;
         p.BlockRuns[0] = {1, 0x1000000};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Each case gets its own copy, so one case's spoil cannot leak into the next.
    SIM_BIOS_PROFILE profile = Valid();
    c.spoil(profile);
    const CHAR8* problem = SimBiosProfileCheck(&profile);
    // ASSERT rather than EXPECT, because the strncmp below must not be handed a null message.
    ASSERT_NE(nullptr, problem);
    // Compares only the first strlen(c.error) bytes, so the check may add detail after the
    // expected prefix.
    EXPECT_EQ(0, std::strncmp(c.error, problem, std::strlen(c.error))) << problem;
  }
}

}  // namespace
