// The "permissions" member of a platform profile: what it sets and what it
// refuses, naming the key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/bios/ProfileBinary.h"
#include "sim/bios/host/ProfileJson.h"

namespace {

// Builds a minimal JSON profile, a 64 KiB ROM made of 16 blocks of 4096 bytes, with the given text
// as its permissions member.
std::string Profile(const std::string& permissions) {
  return R"({ "name": "tiny", "flash": { "romSize": 65536, "blockMap": [ { "count": 16, "blockSize": 4096 } ] },)"
         R"( "permissions": )" +
         permissions + " }";
}

TEST(PermissionProfile, DefaultsPermitEverything) {
  SIM_BIOS_PROFILE profile;
  SimBiosProfileSetDefaults(&profile);

  EXPECT_EQ(profile.Permissions.Lacks, 0u);
  EXPECT_EQ(profile.Permissions.Customization1Length, 0u);
  EXPECT_EQ(profile.Permissions.CommonFlashPermit, 1);
  EXPECT_EQ(profile.Permissions.ConditionalPermit, 1);
  // The defaults expect a 13-byte structure and the signature "$CHKCNDO" back from 45h.
  EXPECT_EQ(profile.Permissions.ConditionalStructureSize, 13u);
  EXPECT_EQ(std::string(profile.Permissions.ConditionalSignature, 8), "$CHKCNDO");
}

TEST(PermissionProfile, ReadsEveryKey) {
  SIM_BIOS_PROFILE profile;
  std::string error;

  // Every key is set away from its default, so each field can be checked against what was parsed.
  ASSERT_TRUE(simbios::ParseProfileJson(
      Profile(R"({ "customization1": { "answer": ["OK", "", "CUS9"] }, "customization2": { "supported": false },
                   "commonFlash": { "permit": 0, "message": "0x13", "action": 3 },
                   "conditionalData": { "supported": false, "permit": 0, "refused": "1.00", "signature": "$WRONGSG",
                                        "structureSize": 12 } })"),
      &profile, &error))
      << error;

  const SIM_BIOS_PERMISSIONS& p = profile.Permissions;
  // Each "supported": false becomes a bit in Lacks.
  EXPECT_EQ(p.Lacks, UINT32(SIM_BIOS_LACKS_CUSTOMIZATION_2 | SIM_BIOS_LACKS_CONDITIONAL));
  // Each answer string is stored with its NUL and the list ends in 0xFF: 3 + 1 + 5 + 1 = 10 bytes.
  const std::string answer("OK\0\0CUS9\0\xFF", 10);
  ASSERT_EQ(p.Customization1Length, answer.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.Customization1), answer.size()), answer);
  EXPECT_EQ(p.CommonFlashPermit, 0);
  // The message is given as the text "0x13" and is read as the number 0x13.
  EXPECT_EQ(p.CommonFlashMessage, 0x13);
  EXPECT_EQ(p.CommonFlashAction, 3);
  EXPECT_EQ(p.ConditionalPermit, 0);
  EXPECT_STREQ(p.ConditionalRefused, "1.00");
  EXPECT_EQ(std::string(p.ConditionalSignature, 8), "$WRONGSG");
  EXPECT_EQ(p.ConditionalStructureSize, 12u);
}

TEST(PermissionProfile, RefusesWhatItCannotHold) {
  // Size - 1 characters, plus a NUL and the closing 0xFF, come to one byte more than the block.
  const std::string full(SIM_BIOS_CUSTOMIZATION_BLOCK_SIZE - 1, 'A');
  struct Case {
    std::string permissions;
    const char* error;
  } cases[] = {
      {R"({ "grant": 1 })", "permissions.grant: unknown key"},
      {R"({ "customization1": { "answer": [")" + full + R"("] } })",
       "permissions.customization1.answer: more than 256 bytes"},
      {R"({ "commonFlash": { "permit": 65536 } })", "permissions.commonFlash.permit: 65536 is out of range"},
      {R"({ "conditionalData": { "signature": "$SHORT" } })", "permissions.conditionalData.signature: must be 8"},
      {R"({ "conditionalData": { "refused": ")" + std::string(64, 'x') + R"(" } })",
       "permissions.conditionalData.refused: must be 0 to 63 printable"},
      {R"({ "customization2": { "supported": 1 } })", "permissions.customization2.supported"},
  };
  for (const Case& c : cases) {
    SIM_BIOS_PROFILE profile;
    std::string error;
    EXPECT_FALSE(simbios::ParseProfileJson(Profile(c.permissions), &profile, &error)) << c.permissions;
    // rfind at position 0 checks only that the error starts with the expected text, so the rest of
    // the message may vary.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(PermissionProfile, BinaryFormCarriesThePermissions) {
  SIM_BIOS_PROFILE profile;
  std::string error;
  ASSERT_TRUE(simbios::ParseProfileJson(Profile(R"({ "commonFlash": { "message": 7 } })"), &profile, &error));

  std::vector<uint8_t> bytes = simbios::EncodeProfileBinary(profile);
  SIM_BIOS_PROFILE decoded;
  ASSERT_EQ(SimBiosProfileDecode(bytes.data(), bytes.size(), &decoded), SIM_BIOS_PROFILE_FILE_OK);

  EXPECT_EQ(decoded.Permissions.CommonFlashMessage, 7);
  // The binary form is a 16-byte header followed by the profile structure, with the file version
  // at byte 4.
  EXPECT_EQ(bytes[4], SIM_BIOS_PROFILE_FILE_VERSION);
  EXPECT_EQ(bytes.size(), size_t(16 + sizeof(SIM_BIOS_PROFILE)));
}

}  // namespace
