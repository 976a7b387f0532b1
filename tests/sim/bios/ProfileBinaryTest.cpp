// The binary profile file: what the host writes, the freestanding reader
// gives back, and every corruption the reader refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "sim/bios/Crc32.h"
#include "sim/bios/ProfileBinary.h"
#include "sim/bios/host/ProfileJson.h"

namespace {

SIM_BIOS_PROFILE Sample() {
  SIM_BIOS_PROFILE profile;
  SimBiosProfileSetDefaults(&profile);
  std::memcpy(profile.Name, "sample", 7);
  profile.SmiFunction = 0x5F;
  profile.LockedRangeCount = 1;
  profile.LockedRanges[0] = {0xFFFFF000u, 0x1000};
  return profile;
}

void Poke32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}
void Poke16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  std::memcpy(bytes.data() + offset, &value, 2);
}
// Rewrites the checksum after a change to the profile bytes.
void Reseal(std::vector<uint8_t>& bytes) {
  Poke32(bytes, 12, SimCrc32(bytes.data() + 16, bytes.size() - 16));
}

TEST(SimBiosProfileBinary, RoundTripsByteForByte) {
  const SIM_BIOS_PROFILE profile = Sample();
  std::vector<uint8_t> file = simbios::EncodeProfileBinary(profile);
  ASSERT_EQ(SIM_BIOS_PROFILE_FILE_SIZE, file.size());
  EXPECT_EQ(0, std::memcmp("SBPF", file.data(), 4));

  SIM_BIOS_PROFILE decoded;
  ASSERT_EQ(SIM_BIOS_PROFILE_FILE_OK, SimBiosProfileDecode(file.data(), file.size(), &decoded));
  EXPECT_EQ(0, std::memcmp(&profile, &decoded, sizeof(profile)));
}

TEST(SimBiosProfileBinary, TheWrittenFileDecodes) {
  const std::string path = ::testing::TempDir() + "simbios-profile.bin";
  std::string error;
  ASSERT_TRUE(simbios::WriteProfileBinary(path, Sample(), &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  SIM_BIOS_PROFILE decoded;
  ASSERT_EQ(SIM_BIOS_PROFILE_FILE_OK, SimBiosProfileDecode(file.data(), file.size(), &decoded));
  EXPECT_STREQ("sample", decoded.Name);
}

TEST(SimBiosProfileBinary, EveryCorruptionIsRefusedAndLeavesTheOutputAlone) {
  struct Case {
    const char* what;
    SIM_BIOS_PROFILE_FILE_RESULT expected;
    std::function<void(std::vector<uint8_t>&)> corrupt;
  } cases[] = {
      {"empty", SIM_BIOS_PROFILE_FILE_TRUNCATED, [](auto& b) { b.clear(); }},
      {"shorter than a header", SIM_BIOS_PROFILE_FILE_TRUNCATED, [](auto& b) { b.resize(15); }},
      {"header only", SIM_BIOS_PROFILE_FILE_BAD_SIZE, [](auto& b) { b.resize(16); }},
      {"one byte short", SIM_BIOS_PROFILE_FILE_BAD_SIZE, [](auto& b) { b.pop_back(); }},
      {"one byte over", SIM_BIOS_PROFILE_FILE_BAD_SIZE, [](auto& b) { b.push_back(0); }},
      {"magic", SIM_BIOS_PROFILE_FILE_BAD_MAGIC, [](auto& b) { b[0] = 's'; }},
      {"version", SIM_BIOS_PROFILE_FILE_BAD_VERSION, [](auto& b) { Poke16(b, 4, 2); }},
      {"header size", SIM_BIOS_PROFILE_FILE_BAD_SIZE, [](auto& b) { Poke16(b, 6, 20); }},
      {"profile size", SIM_BIOS_PROFILE_FILE_BAD_SIZE, [](auto& b) { Poke32(b, 8, sizeof(SIM_BIOS_PROFILE) + 4); }},
      {"a profile bit", SIM_BIOS_PROFILE_FILE_BAD_CHECKSUM, [](auto& b) { b[16 + 50] ^= 0x10; }},
      {"the checksum", SIM_BIOS_PROFILE_FILE_BAD_CHECKSUM, [](auto& b) { b[12] ^= 0x01; }},
      {"a sealed inconsistent profile", SIM_BIOS_PROFILE_FILE_BAD_PROFILE,
       [](auto& b) {
         Poke32(b, 16 + OFFSET_OF(SIM_BIOS_PROFILE, RomSize), 0x400000);
         Reseal(b);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = simbios::EncodeProfileBinary(Sample());
    c.corrupt(file);
    SIM_BIOS_PROFILE output;
    std::memset(&output, 0xCC, sizeof(output));
    EXPECT_EQ(c.expected, SimBiosProfileDecode(file.data(), file.size(), &output));
    EXPECT_EQ(std::vector<uint8_t>(sizeof(output), 0xCC),
              std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&output), reinterpret_cast<uint8_t*>(&output + 1)));
    EXPECT_STRNE("ok", SimBiosProfileFileResultText(c.expected));
  }
}

}  // namespace
