// The "companions.ec" member of a profile: its parts read from JSON and
// checked, and the shipped EC platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProfileText.h"
#include "sim/bios/host/ProfileJson.h"

namespace {

// Wraps the given text as the value of "companions.ec" inside the minimal profile from
// TinyProfile, so each case changes only that member.
std::string Profile(const std::string& ec) {
  return simbios_test::TinyProfile(R"("companions": { "ec": )" + ec + " }");
}

// Sizes may be written as hex strings or plain numbers: 65536 is read as 0x10000. With
// "supported": false, no parts are given, yet one 0x20000 part is still expected, and both EC
// lacks flags are set.
TEST(SimBiosEcProfile, PartsAndSupportAreRead) {
  struct Case {
    std::string ec;
    UINT32 lacks;
    std::vector<UINT32> parts;  // the first PartCount slots; the rest stay 0
  } cases[] = {
      {R"({ "parts": [ "0x40000" ] })", 0, {0x40000}},
      {R"({ "parts": [ 65536, "0x8000" ] })", 0, {0x10000, 0x8000}},
      {R"({ "supported": false })", SIM_BIOS_LACKS_EC_WRITE | SIM_BIOS_LACKS_EC_INFO, {0x20000}},
      {R"({ "parts": [ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ] })", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ec);
    SIM_BIOS_PROFILE p;
    std::string error;
    ASSERT_TRUE(simbios::ParseProfileJson(Profile(c.ec), &p, &error)) << error;
    EXPECT_EQ(c.lacks, p.Companions.Lacks);
    // Both sides are raised to at least 1, so a PartCount of 0 and one of 1 count as the same
    // thing. For example, the "supported": false case passes whether the parser stores 0 or 1.
    EXPECT_EQ(std::max<size_t>(c.parts.size(), 1), std::max<UINT32>(p.Companions.Ec.PartCount, 1));
    // All SIM_BIOS_MAX_EC_PARTS slots are compared, not just the first PartCount, so any slot past
    // the count must be 0; the expected list is padded with zeros to match.
    std::vector<UINT32> slots(p.Companions.Ec.PartSizes, p.Companions.Ec.PartSizes + SIM_BIOS_MAX_EC_PARTS);
    std::vector<UINT32> expected = c.parts;
    expected.resize(SIM_BIOS_MAX_EC_PARTS, 0);
    EXPECT_EQ(expected, slots);
  }
}

// Only a substring of the error is checked, so the message may carry more text as long as it names
// the dotted key. The 16 MiB case adds 0x800000 + 0x800001 = 0x1000001, one byte over.
TEST(SimBiosEcProfile, BadPartsAreRefusedNamingTheKey) {
  struct Case {
    std::string ec;
    const char* error;
  } cases[] = {
      {R"({ "parts": [] })", "companions.ec.parts: needs at least one part"},
      {R"({ "parts": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11] })", "companions.ec.parts: more than 10 entries"},
      {R"({ "parts": [ "0x100000000" ] })", "companions.ec.parts[0]: \"0x100000000\" is out of range"},
      {R"({ "parts": [ "0x800000", "0x800001" ] })", "companions.ec.parts: more than 16 MiB together"},
      {R"({ "parts": "0x20000" })", "companions.ec.parts: must be an array"},
      {R"({ "size": 1 })", "companions.ec.size: unknown key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ec);
    SIM_BIOS_PROFILE p;
    std::string error;
    EXPECT_FALSE(simbios::ParseProfileJson(Profile(c.ec), &p, &error));
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
  }
}

// Calls SimBiosProfileCheck directly on the struct, without JSON. A count of 0 is accepted as one
// part, and 0x1000000 + 1 across two parts is one byte over the 16 MiB total.
TEST(SimBiosEcProfile, CheckKeepsThePartsWithinTheirSlots) {
  struct Case {
    const char* what;
    UINT32 count;
    std::vector<UINT32> sizes;
    const char* problem;  // nullptr: consistent
  } cases[] = {
      {"one part", 1, {0x20000}, nullptr},
      {"no count is one part", 0, {0x20000}, nullptr},
      {"eleven parts", 11, {}, "companions.ec.parts: more than 10 parts"},
      {"a size beyond the count", 1, {0x20000, 0x1000}, "companions.ec.parts: a size beyond the part count"},
      {"more than 16 MiB", 2, {0x1000000, 1}, "companions.ec.parts: more than 16 MiB together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SIM_BIOS_PROFILE p;
    SimBiosProfileSetDefaults(&p);
    // Clears the whole EC member after the defaults, so any slot that the case's sizes do not fill
    // stays 0; this is what lets "a size beyond the count" put exactly one stray size in slot 1.
    p.Companions.Ec = {};
    p.Companions.Ec.PartCount = c.count;
    std::copy(c.sizes.begin(), c.sizes.end(), p.Companions.Ec.PartSizes);
    const CHAR8* problem = SimBiosProfileCheck(&p);
    if (c.problem == nullptr) {
      EXPECT_EQ(nullptr, problem) << problem;
    } else {
      // ASSERT ends this case before EXPECT_STREQ could be handed a null pointer.
      ASSERT_NE(nullptr, problem);
      EXPECT_STREQ(c.problem, problem);
    }
  }
}

TEST(SimBiosEcProfile, TheEcNotebookHasOnePartOf128K) {
  SIM_BIOS_PROFILE p;
  std::string error;
  ASSERT_TRUE(simbios::LoadProfileJson(UPD_PROFILE_DIR "/ec-notebook.json", &p, &error)) << error;
  EXPECT_EQ(0u, p.Companions.Lacks);
  EXPECT_EQ(1u, p.Companions.Ec.PartCount);
  // With one part, a whole size of 0x20000 means that part is 128 KiB; the shipped profile also
  // declares a 16 MiB ROM.
  EXPECT_EQ(0x20000u, SimBiosEcWholeSize(&p.Companions.Ec));
  EXPECT_EQ(0x1000000u, p.RomSize);
}

}  // namespace
