// The "pfat" and "factoryCopy" members of a profile's "companions".
#include <gtest/gtest.h>

#include <string>

#include "ProfileText.h"
#include "sim/bios/host/ProfileJson.h"

namespace {

// Checks how profile JSON fills the "pfat" and "factoryCopy" companion fields. It covers every key
// landing in its field, the values left when keys are absent, bad values refused with an error
// naming the key, and the shipped 16 MiB PFAT profile loading. Profile wraps a companions object
// into a minimal profile through TinyProfile, so each test spells out only that object.
std::string Profile(const std::string& companions) {
  return simbios_test::TinyProfile(R"("companions": )" + companions);
}

TEST(SimBiosPfatProfileJson, EveryPfatKeyIsRead) {
  SIM_BIOS_PROFILE p{};
  std::string error;
  ASSERT_TRUE(simbios::ParseProfileJson(
      Profile(R"({ "pfat": { "supported": true, "blockSizeByte": "0x12", "sizeIndex": 3, "physicalSize": "0x20000",
                             "failBlock": 7, "returnCode": "0x8000000000000005" },
                   "factoryCopy": { "supported": false, "unknownType": true } })"),
      &p, &error))
      << error;
  const SIM_BIOS_PFAT& pfat = p.Companions.Pfat;
  EXPECT_EQ(pfat.Supported, 1);
  EXPECT_EQ(pfat.BlockSizeByte, 0x12);
  EXPECT_EQ(pfat.SizeIndex, 3);
  EXPECT_EQ(pfat.PhysicalSize, 0x20000u);
  EXPECT_EQ(pfat.FailBlockSet, 1);
  EXPECT_EQ(pfat.FailBlock, 7u);
  // returnCode is a 64-bit value stored as two 32-bit halves, so 0x8000000000000005 gives low 5
  // and high 0x80000000.
  EXPECT_EQ(pfat.FailReturnCodeLow, 5u);
  EXPECT_EQ(pfat.FailReturnCodeHigh, 0x80000000u);
  // The factoryCopy object, with supported false and unknownType true, both sets
  // FactoryCopyUnknown and leaves the factory-copy bit set in the Lacks bitmask.
  EXPECT_EQ(p.Companions.FactoryCopyUnknown, 1);
  EXPECT_NE(p.Companions.Lacks & SIM_BIOS_LACKS_FACTORY_COPY, 0u);
}

TEST(SimBiosPfatProfileJson, WithoutKeysNoBlockFails) {
  SIM_BIOS_PROFILE p{};
  std::string error;
  ASSERT_TRUE(simbios::ParseProfileJson(Profile(R"({ "pfat": { "supported": true } })"), &p, &error)) << error;
  EXPECT_EQ(p.Companions.Pfat.FailBlockSet, 0);
  // 0xFF is the value BlockSizeByte and SizeIndex hold when their keys are not given, unlike the
  // values parsed in the test above.
  EXPECT_EQ(p.Companions.Pfat.BlockSizeByte, 0xFF);
  EXPECT_EQ(p.Companions.Pfat.SizeIndex, 0xFF);
}

TEST(SimBiosPfatProfileJson, BadValuesAreRefusedNamingTheKey) {
  struct Case {
    const char* companions;
    const char* key;
  } cases[] = {
      {R"({ "pfat": { "failBlock": 1 } })", "companions.pfat.returnCode"},
      {R"({ "pfat": { "returnCode": 1 } })", "companions.pfat.returnCode"},
      {R"({ "pfat": { "failBlock": 1, "returnCode": 0 } })", "companions.pfat.returnCode"},
      {R"({ "pfat": { "sizeIndex": 256 } })", "companions.pfat.sizeIndex"},
      {R"({ "pfat": { "blocks": 1 } })", "companions.pfat"},
  };
  // failBlock and returnCode are checked as a pair: either one alone, or a returnCode of 0, is
  // reported under returnCode. sizeIndex must fit a byte, and an unknown key such as blocks is
  // reported under the pfat object itself.
  for (const Case& c : cases) {
    SIM_BIOS_PROFILE p{};
    std::string error;
    EXPECT_FALSE(simbios::ParseProfileJson(Profile(c.companions), &p, &error)) << c.companions;
    EXPECT_NE(error.find(c.key), std::string::npos) << error;
  }
}

TEST(SimBiosPfatProfileJson, TheShippedPfatProfileTakesPfatBlocks) {
  SIM_BIOS_PROFILE p{};
  std::string error;
  // UPD_PROFILE_DIR is a string-literal macro, joined to the file name by literal concatenation at
  // compile time.
  ASSERT_TRUE(simbios::LoadProfileJson(UPD_PROFILE_DIR "/pfat-16m.json", &p, &error)) << error;
  EXPECT_EQ(p.Companions.Pfat.Supported, 1);
  EXPECT_EQ(p.Companions.Pfat.PhysicalSize, 0x20000u);
  EXPECT_EQ(p.RomSize, 0x1000000u);
  EXPECT_EQ(p.CurrentRegions.Count, 5u);
}

}  // namespace
