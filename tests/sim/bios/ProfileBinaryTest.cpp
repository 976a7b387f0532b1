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

#include "base/Crc32.h"
#include "sim/bios/ProfileBinary.h"
#include "sim/bios/host/ProfileJson.h"

namespace {

// Tests the binary profile file. EncodeProfileBinary writes a 16-byte header followed by the
// profile body, and the freestanding SimBiosProfileDecode reads it back. The header fields poked
// here are the magic at 0, a 16-bit version at 4, a 16-bit header size at 6, a 32-bit profile size
// at 8 and a CRC-32 of the body at 12. Sample sets fields spread across the profile, including a
// full whole map, and Reseal recomputes the CRC so that a corrupted file can reach the checks made
// after the checksum.
SIM_BIOS_PROFILE Sample() {
  SIM_BIOS_PROFILE profile;
  SimBiosProfileSetDefaults(&profile);
  // Copying 7 bytes brings the terminating zero of "sample" into Name.
  std::memcpy(profile.Name, "sample", 7);
  profile.SmiFunction = 0x5F;
  profile.LockedRangeCount = 1;
  profile.LockedRanges[0] = {0xFFFFF000u, 0x1000};
  profile.Platform.VendorId = 0x17AA;
  profile.Platform.SetupModePresent = 1;
  profile.Handshake.CommandFilterPresent = 1;
  profile.Handshake.CommandFilter[7] = 0x81;
  std::memcpy(profile.PlatformInfo.ModelName, "Sample Model", 12);
  profile.FlashPart.AnswerCount = 4097;
  profile.WholeMap.Count = SIM_BIOS_MAX_MAP_ENTRIES;
  for (UINT32 i = 0; i < SIM_BIOS_MAX_MAP_ENTRIES; i++) {
    // Each entry differs in type, start and attributes, so any misplaced entry breaks the round
    // trip; starts step by 0x100 from 0xFFFF0000.
    profile.WholeMap.Entries[i] = {UINT8(i), {}, 0xFFFF0000u + i * 0x100, 0x100, i};
  }
  profile.NewRegions.Count = 1;
  profile.NewRegions.AnswerCount = 6;
  profile.NewRegions.Entries[0] = {0x01, {}, 0x400000, 0x400000, 0x0B};
  profile.FlashModel.PowerCutLeaves = SIM_BIOS_POWER_CUT_LEAVES_HALF_PROGRAMMED;
  return profile;
}

// memcpy writes the value at any byte offset, with no alignment needed.
void Poke32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}
void Poke16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  std::memcpy(bytes.data() + offset, &value, 2);
}
// Rewrites the checksum after a change to the profile bytes.
void Reseal(std::vector<uint8_t>& bytes) {
  // The CRC covers every byte after the 16-byte header.
  Poke32(bytes, 12, CalculateCrc32(bytes.data() + 16, bytes.size() - 16));
}

TEST(SimBiosProfileBinary, RoundTripsByteForByte) {
  const SIM_BIOS_PROFILE profile = Sample();
  std::vector<uint8_t> file = simbios::EncodeProfileBinary(profile);
  ASSERT_EQ(SIM_BIOS_PROFILE_FILE_SIZE, file.size());
  EXPECT_EQ(0, std::memcmp("SBPF", file.data(), 4));

  SIM_BIOS_PROFILE decoded;
  ASSERT_EQ(SIM_BIOS_PROFILE_FILE_OK, SimBiosProfileDecode(file.data(), file.size(), &decoded));
  // memcmp over the whole struct compares every byte, so the decode must reproduce the encoded
  // profile exactly.
  EXPECT_EQ(0, std::memcmp(&profile, &decoded, sizeof(profile)));
  // The answers lie where the file layout says.
  const uint8_t* body = file.data() + 16;
  EXPECT_EQ(SIM_BIOS_PROFILE_FILE_VERSION, file[4]);
  // These fixed body offsets pin the file layout, so moving a profile field fails here even when
  // the round trip still passes.
  EXPECT_EQ(0x17AA, body[328] | (body[329] << 8));
  EXPECT_EQ(0x81, body[340 + 27]);
  EXPECT_EQ(0, std::memcmp("Sample Model", body + 376, 12));
  EXPECT_EQ(SIM_BIOS_MAX_MAP_ENTRIES, body[2692]);
  EXPECT_EQ(0x0B, body[4756 + 8 + 12]);
  EXPECT_EQ(SIM_BIOS_POWER_CUT_LEAVES_HALF_PROGRAMMED, body[6308]);
}

TEST(SimBiosProfileBinary, TheWrittenFileDecodes) {
  const std::string path = ::testing::TempDir() + "simbios-profile.bin";
  std::string error;
  ASSERT_TRUE(simbios::WriteProfileBinary(path, Sample(), &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file is removed as soon as it is read, before any assertion can end the test.
  std::remove(path.c_str());
  SIM_BIOS_PROFILE decoded;
  ASSERT_EQ(SIM_BIOS_PROFILE_FILE_OK, SimBiosProfileDecode(file.data(), file.size(), &decoded));
  EXPECT_STREQ("sample", decoded.Name);
}

// A file written before the flash model existed: its profile ends where
// the flash model begins, and the model keeps its default.
TEST(SimBiosProfileBinary, AVersion5FileStillLoadsWithTheDefaultFlashModel) {
  SIM_BIOS_PROFILE profile = Sample();
  std::vector<uint8_t> file = simbios::EncodeProfileBinary(profile);
  // A version-5 body is the profile up to FlashModel, so its size is that field's offset.
  const size_t oldSize = OFFSET_OF(SIM_BIOS_PROFILE, FlashModel);
  file.resize(16 + oldSize);
  Poke16(file, 4, 5);
  Poke32(file, 8, uint32_t(oldSize));
  Reseal(file);

  SIM_BIOS_PROFILE decoded;
  // Filling the output with 0xCC shows that the decoder itself writes the default flash model
  // rather than leaving those bytes alone.
  std::memset(&decoded, 0xCC, sizeof(decoded));
  ASSERT_EQ(SIM_BIOS_PROFILE_FILE_OK, SimBiosProfileDecode(file.data(), file.size(), &decoded));
  EXPECT_EQ(0, std::memcmp(&profile, &decoded, oldSize));
  EXPECT_EQ(SIM_BIOS_POWER_CUT_LEAVES_ERASED, decoded.FlashModel.PowerCutLeaves);
  // A zero in Reserved2 shows that the missing tail is set to defaults, not left at 0xCC.
  EXPECT_EQ(0u, decoded.FlashModel.Reserved2[0]);

  // The same file under the current version is short.
  Poke16(file, 4, SIM_BIOS_PROFILE_FILE_VERSION);
  // Only the version changes here; the body CRC still matches, so the refusal comes from the size
  // the current version expects.
  EXPECT_EQ(SIM_BIOS_PROFILE_FILE_BAD_SIZE, SimBiosProfileDecode(file.data(), file.size(), &decoded));
}

TEST(SimBiosProfileBinary, EveryCorruptionIsRefusedAndLeavesTheOutputAlone) {
  // Each case corrupts a fresh encoding of Sample in one way, and its expected result names the
  // check that must catch it.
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
      {"an older version", SIM_BIOS_PROFILE_FILE_BAD_VERSION, [](auto& b) { Poke16(b, 4, 1); }},
      {"a newer version", SIM_BIOS_PROFILE_FILE_BAD_VERSION,
       [](auto& b) { Poke16(b, 4, SIM_BIOS_PROFILE_FILE_VERSION + 1); }},
      {"header size", SIM_BIOS_PROFILE_FILE_BAD_SIZE, [](auto& b) { Poke16(b, 6, 20); }},
      {"profile size", SIM_BIOS_PROFILE_FILE_BAD_SIZE, [](auto& b) { Poke32(b, 8, sizeof(SIM_BIOS_PROFILE) + 4); }},
      {"a profile bit", SIM_BIOS_PROFILE_FILE_BAD_CHECKSUM, [](auto& b) { b[16 + 50] ^= 0x10; }},
      {"the checksum", SIM_BIOS_PROFILE_FILE_BAD_CHECKSUM, [](auto& b) { b[12] ^= 0x01; }},
      {"a sealed inconsistent profile", SIM_BIOS_PROFILE_FILE_BAD_PROFILE,
       [](auto& b) {
         // Resealing gets the changed RomSize past the checksum, so the refusal comes from the
         // profile's own consistency check.
         Poke32(b, 16 + OFFSET_OF(SIM_BIOS_PROFILE, RomSize), 0x400000);
         Reseal(b);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = simbios::EncodeProfileBinary(Sample());
    c.corrupt(file);
    SIM_BIOS_PROFILE output;
    // Filling the output with 0xCC and comparing every byte afterwards shows that a refused decode
    // writes nothing to it.
    std::memset(&output, 0xCC, sizeof(output));
    EXPECT_EQ(c.expected, SimBiosProfileDecode(file.data(), file.size(), &output));
    EXPECT_EQ(std::vector<uint8_t>(sizeof(output), 0xCC),
              std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&output), reinterpret_cast<uint8_t*>(&output + 1)));
    // Each failure result has a text other than "ok".
    EXPECT_STRNE("ok", SimBiosProfileFileResultText(c.expected));
  }
}

}  // namespace
