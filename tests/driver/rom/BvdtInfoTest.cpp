// The BVDT of a new image: its fields, the per-model lists, the bounds of
// every field and of the image, and the image identity chosen for the
// running platform.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "driver/config/Settings.h"
#include "driver/rom/Bvdt.h"
#include "tests/driver/init/PlatformFixture.h"
#include "tools/fixture/Bvdt.h"

namespace {
using fixture::Bvdt;
using fixture::BvdtDate;
using fixture::BvdtTime;
using testing::HasSubstr;
using testing::Not;

// Cuts the text at the length BvdtFieldLength finds, bounded by Width, so a full field with no
// terminator gives exactly Width characters.
std::string Field(const CHAR8* Text, UINTN Width) { return std::string(Text, BvdtFieldLength(Text, Width)); }
// Reads row Index of a slot array, each row BVDT_SLOT_SIZE bytes wide.
std::string Slot(const CHAR8 (*Slots)[BVDT_SLOT_SIZE], UINTN Index) { return Field(Slots[Index], BVDT_SLOT_SIZE); }

class BvdtInfoTest : public inittest::PlatformTest {
 protected:
  // Parses Image into Info, which starts as garbage so zeroing shows.
  BOOLEAN Parse(const std::vector<UINT8>& Image) {
    // Filling the structure with 0xA5 first means any field the parser leaves untouched shows up
    // as non-zero bytes instead of looking empty.
    std::memset(&Info, 0xA5, sizeof(Info));
    return GetBvdtInfoFromBuffer(Image.data(), Image.size(), &Info);
  }
  // Holds the parse output. Parse refills it before each call, so it can be reused within one
  // test.
  BVDT_INFO Info{};
};

TEST_F(BvdtInfoTest, ReadsDatesTimeNameAndVersion) {
  Bvdt table;
  table.BuildDate = BvdtDate{2017, 4, 1};
  table.BuildTime = BvdtTime{23, 5, 59};
  table.ReleaseDate = BvdtDate{2021, 12, 31};
  table.ModelName = "ALPHA-15";
  table.Version = "1.02.A";
  ASSERT_TRUE(Parse(fixture::BvdtImage(table)));
  EXPECT_EQ(Info.Found, 1);
  // The structure keeps two-digit years (2017 is stored as 17), while the log below prints the
  // full year.
  EXPECT_EQ(std::vector<UINT8>(Info.BuildDate, Info.BuildDate + 3), (std::vector<UINT8>{17, 4, 1}));
  EXPECT_EQ(std::vector<UINT8>(Info.BuildTime, Info.BuildTime + 3), (std::vector<UINT8>{23, 5, 59}));
  EXPECT_EQ(std::vector<UINT8>(Info.ReleaseDate, Info.ReleaseDate + 3), (std::vector<UINT8>{21, 12, 31}));
  EXPECT_EQ(Field(Info.ModelNameDefault, BVDT_MODEL_NAME_DEFAULT_SIZE), "ALPHA-15");
  EXPECT_EQ(Field(Info.VersionDefault, BVDT_VERSION_DEFAULT_SIZE), "1.02.A");
  // With no model list, slot 0 repeats the fixed name and slot 1 stays empty.
  EXPECT_EQ(Slot(Info.ModelName, 0), "ALPHA-15");
  EXPECT_EQ(Slot(Info.Version, 0), "1.02.A");
  EXPECT_EQ(Slot(Info.ModelName, 1), "");
  // The log is matched as one block, so the order of its lines and their \r\n endings are part of
  // what is checked.
  EXPECT_THAT(DebugLog(), HasSubstr("===> GetBvdtInfoFromBuffer\r\n Build Date: 2017-04-01\r\n Build Time: 23:05:59\r\n"
                                    " Model Name: ALPHA-15\r\n Model Name[Default]: ALPHA-15\r\n"
                                    " Model Name[0]: ALPHA-15\r\n Version: 1.02.A\r\n Version[Default]: 1.02.A\r\n"
                                    " Version[0]: 1.02.A\r\n<=== GetBvdtInfoFromBuffer\r\n"));
}

// Only a model name is given, so the dates must come back zero rather than as the 0xA5 fill. The
// log must then have no date or version lines.
TEST_F(BvdtInfoTest, FieldsWithoutTheirMarkStayEmpty) {
  Bvdt table;
  table.ModelName = "ONLY";
  ASSERT_TRUE(Parse(fixture::BvdtImage(table)));
  EXPECT_EQ(Info.Found, 1);
  EXPECT_EQ(std::vector<UINT8>(Info.BuildDate, Info.BuildDate + 3), std::vector<UINT8>(3, 0));
  EXPECT_EQ(std::vector<UINT8>(Info.BuildTime, Info.BuildTime + 3), std::vector<UINT8>(3, 0));
  EXPECT_EQ(std::vector<UINT8>(Info.ReleaseDate, Info.ReleaseDate + 3), std::vector<UINT8>(3, 0));
  EXPECT_EQ(Field(Info.VersionDefault, BVDT_VERSION_DEFAULT_SIZE), "");
  EXPECT_THAT(DebugLog(), Not(HasSubstr("Build Date")));
  EXPECT_THAT(DebugLog(), Not(HasSubstr("Version")));
}

// When NullImage is set, Image is ignored for the pointer but still gives the size, which is 0 for
// the null case.
struct MissingCase {
  const char* Name;
  bool NullImage;
  std::vector<UINT8> Image;
  const char* Reason;
};

class BvdtMissingTest : public BvdtInfoTest, public testing::WithParamInterface<MissingCase> {};

TEST_P(BvdtMissingTest, FailsWithItsReasonAndZeroedInfo) {
  const MissingCase& c = GetParam();
  // The fill is done here because Parse cannot pass a null buffer.
  std::memset(&Info, 0xA5, sizeof(Info));
  EXPECT_FALSE(GetBvdtInfoFromBuffer(c.NullImage ? nullptr : c.Image.data(), c.Image.size(), &Info));
  // On failure, every byte of the output is zeroed, not only the Found flag.
  EXPECT_EQ(std::vector<UINT8>((UINT8*)&Info, (UINT8*)&Info + sizeof(Info)), std::vector<UINT8>(sizeof(Info), 0));
  EXPECT_THAT(DebugLog(), HasSubstr(std::string("<=== GetBvdtInfoFromBuffer (") + c.Reason + ")\r\n"));
}

// An erased 4096-byte image holds no mark. "CutMark" ends before its mark is complete, and an
// incomplete mark is not a match.
INSTANTIATE_TEST_SUITE_P(
    Images, BvdtMissingTest,
    testing::Values(MissingCase{"Null", true, {}, "Input buffer is NULL"},
                    MissingCase{"Erased", false, std::vector<UINT8>(4096, 0xFF), "BVDT not found"},
                    MissingCase{"CutMark", false, {'x', '$', 'B', 'V', 'D'}, "BVDT not found"}),
    [](const testing::TestParamInfo<MissingCase>& Info) { return std::string(Info.param.Name); });

// With a null output pointer, the call only reports whether a table is found. An empty Bvdt still
// carries its mark.
TEST_F(BvdtInfoTest, WithoutOutputOnlyTellsWhetherThereIsATable) {
  EXPECT_TRUE(GetBvdtInfoFromBuffer(fixture::BvdtImage(Bvdt{}).data(), 64 * fixture::kKiB, nullptr));
  std::vector<UINT8> erased(4096, 0xFF);
  EXPECT_FALSE(GetBvdtInfoFromBuffer(erased.data(), erased.size(), nullptr));
}

// ---- Limits of the fixed fields ----

struct LimitCase {
  const char* Name;
  std::string ModelName;
  std::string Version;
  // The model default field keeps at most 25 characters, so a 300-character name comes back as its
  // first 25.
  std::string DefaultName;  // as the fixed field holds it
  std::string DefaultVersion;
  // The Model Name line prints the whole name as written in the image, while the default line
  // shows only what the field kept.
  std::string ShownDefaultName;  // the " Model Name[Default]" line
};

class BvdtLimitTest : public BvdtInfoTest, public testing::WithParamInterface<LimitCase> {};

// Each case checks both the default field and slot 0 for each of the model name and the version.
TEST_P(BvdtLimitTest, FixedFieldsKeepTheirWidth) {
  const LimitCase& c = GetParam();
  Bvdt table;
  // An empty ModelName leaves the table without a name, as "FullVersionAlone" expects.
  if (!c.ModelName.empty()) {
    table.ModelName = c.ModelName;
  }
  table.Version = c.Version;
  ASSERT_TRUE(Parse(fixture::BvdtImage(table)));
  EXPECT_EQ(Field(Info.ModelNameDefault, BVDT_MODEL_NAME_DEFAULT_SIZE), c.DefaultName);
  EXPECT_EQ(Slot(Info.ModelName, 0), c.DefaultName);
  EXPECT_EQ(Field(Info.VersionDefault, BVDT_VERSION_DEFAULT_SIZE), c.DefaultVersion);
  EXPECT_EQ(Slot(Info.Version, 0), c.DefaultVersion);
  // The log lines are checked only when a name was written.
  if (!c.ModelName.empty()) {
    EXPECT_THAT(DebugLog(), HasSubstr(" Model Name: " + c.ModelName + "\r\n"));
    EXPECT_THAT(DebugLog(), HasSubstr(" Model Name[Default]: " + c.ShownDefaultName + "\r\n"));
  }
}

// k24 fills the 24-wide version field, and k25 fills the 25-wide model default field.
const std::string k24(24, 'v');
const std::string k25(25, 'n');

INSTANTIATE_TEST_SUITE_P(
    Widths, BvdtLimitTest,
    testing::Values(LimitCase{"NameOf24", std::string(24, 'n'), "1", std::string(24, 'n'), "1", std::string(24, 'n')},
                    // A full field has no terminator; the line stops at its width.
                    LimitCase{"NameOf25", k25, "1", k25, "1", k25},
                    LimitCase{"NameOf300", std::string(300, 'n'), "1", k25, "1", k25},
                    // The version field is 24 wide; a full one runs on into
                    // the model name's mark and first letter.
                    LimitCase{"FullVersionBeforeAName", "MX", k24, "MX", k24 + "$M", "MX"},
                    LimitCase{"FullVersionAlone", "", k24, "", k24, ""}),
    [](const testing::TestParamInfo<LimitCase>& Info) { return std::string(Info.param.Name); });

// ---- A table cut by the image's end ----

struct CutCase {
  // Kept sets the length of the truncated table: 8 bytes cut the build date, so it stays zero,
  // while 9 bytes hold all of it.
  const char* Name;
  size_t Kept;  // bytes of the table left at the image's end
  std::vector<UINT8> Date;
  std::string ModelName;
};

class BvdtCutTest : public BvdtInfoTest, public testing::WithParamInterface<CutCase> {};

TEST_P(BvdtCutTest, ReadsNothingPastTheImage) {
  const CutCase& c = GetParam();
  Bvdt table;
  table.BuildDate = BvdtDate{2020, 2, 29};
  table.Version = "2.00";
  table.ModelName = "BRAVO";
  // BvdtTable gives the table bytes alone, so resizing cuts the table itself.
  std::vector<UINT8> bytes = fixture::BvdtTable(table);
  bytes.resize(c.Kept);
  // Exactly as long as what is kept, so a read past it is caught.
  std::vector<UINT8> image(64, 0xFF);
  image.insert(image.end(), bytes.begin(), bytes.end());
  // A cut table still counts as found. Only the fields lying past the image's end are left empty.
  ASSERT_TRUE(Parse(image));
  EXPECT_EQ(Info.Found, 1);
  // A date is taken only when all three of its bytes lie inside the image: the "InTheDate" case
  // expects zeros.
  EXPECT_EQ(std::vector<UINT8>(Info.BuildDate, Info.BuildDate + 3), c.Date);
  // A name cut before its terminator keeps what is inside the image: 3 bytes give "BRA" and 5 give
  // "BRAVO".
  EXPECT_EQ(Slot(Info.ModelName, 0), c.ModelName);
}

INSTANTIATE_TEST_SUITE_P(Cuts, BvdtCutTest,
                         testing::Values(CutCase{"AfterTheMark", 5, {0, 0, 0}, ""},
                                         CutCase{"InTheDate", 8, {0, 0, 0}, ""},
                                         CutCase{"AfterTheDate", 9, {20, 2, 29}, ""},
                                         CutCase{"InTheName", fixture::kBvdtModelNameOffset + 3, {20, 2, 29}, "BRA"},
                                         CutCase{"BeforeTheTerminator", fixture::kBvdtModelNameOffset + 5,
                                                 {20, 2, 29}, "BRAVO"}),
                         [](const testing::TestParamInfo<CutCase>& Info) { return std::string(Info.param.Name); });

// ---- "$PRODEX" and "$VEREX" ----

TEST_F(BvdtInfoTest, ListsReplaceSlotZeroAndSkipEmptyPieces) {
  Bvdt table;
  table.ModelName = "FIXED";
  table.Version = "0.9";
  // The empty piece between the two commas is skipped, so "C" lands in slot 2, not slot 3.
  table.Models = "A,B,,C";
  table.Versions = "1.0,2.0";
  std::vector<UINT8> image = fixture::BvdtImage(table);
  // Comparing with a copy after parsing shows the parser does not write into the image.
  const std::vector<UINT8> before = image;
  ASSERT_TRUE(Parse(image));
  EXPECT_EQ(image, before);
  EXPECT_EQ(Slot(Info.ModelName, 0), "A");
  EXPECT_EQ(Slot(Info.ModelName, 1), "B");
  EXPECT_EQ(Slot(Info.ModelName, 2), "C");
  EXPECT_EQ(Slot(Info.ModelName, 3), "");
  EXPECT_EQ(Slot(Info.Version, 0), "1.0");
  EXPECT_EQ(Slot(Info.Version, 1), "2.0");
  EXPECT_EQ(Slot(Info.Version, 2), "");
  // The lists replace only the slots. The default fields keep the fixed name and version.
  EXPECT_EQ(Field(Info.ModelNameDefault, BVDT_MODEL_NAME_DEFAULT_SIZE), "FIXED");
  EXPECT_EQ(Field(Info.VersionDefault, BVDT_VERSION_DEFAULT_SIZE), "0.9");
}

// There are 32 slots, 0 to 31. Of the 33 short names and one long name, M32 and the long name get
// no slot.
TEST_F(BvdtInfoTest, ListsHoldThirtyTwoNamesOf255Characters) {
  std::string models;
  for (int i = 0; i < 33; i++) {
    models += (i ? "," : "") + std::string("M") + std::to_string(i);
  }
  models += "," + std::string(300, 'L');
  Bvdt table;
  table.Models = models;
  ASSERT_TRUE(Parse(fixture::BvdtImage(table)));
  EXPECT_EQ(Slot(Info.ModelName, 31), "M31");
  // No version list was given, so version slot 31 stays empty.
  EXPECT_EQ(Slot(Info.Version, 31), "");

  // A 300-character piece is cut to 255 characters, and the piece after it is still read into the
  // next slot.
  table.Models = "A," + std::string(300, 'L') + ",B";
  ASSERT_TRUE(Parse(fixture::BvdtImage(table)));
  EXPECT_EQ(Slot(Info.ModelName, 1), std::string(255, 'L'));
  EXPECT_EQ(Slot(Info.ModelName, 2), "B");
}

TEST_F(BvdtInfoTest, ListCutByTheImageEndsThere) {
  std::vector<UINT8> image = fixture::BvdtTable(Bvdt{});
  std::vector<UINT8> list = fixture::BvdtModelList("A,BC");
  // The model list runs into the image's end, and its last piece is still taken whole.
  list.pop_back();  // no terminator: the image ends in the list
  image.insert(image.end(), list.begin(), list.end());
  ASSERT_TRUE(Parse(image));
  EXPECT_EQ(Slot(Info.ModelName, 0), "A");
  EXPECT_EQ(Slot(Info.ModelName, 1), "BC");

  // A release-date mark with fewer than three bytes after it.
  image = fixture::BvdtTable(Bvdt{});
  std::vector<UINT8> date = fixture::BvdtReleaseDate(BvdtDate{2022, 1, 2});
  // Dropping the last byte leaves the release-date mark with only two bytes after it.
  image.insert(image.end(), date.begin(), date.end() - 1);
  ASSERT_TRUE(Parse(image));
  // A release date that is not complete inside the image is not read, so it stays zero.
  EXPECT_EQ(std::vector<UINT8>(Info.ReleaseDate, Info.ReleaseDate + 3), std::vector<UINT8>(3, 0));
}

// ---- Image identity ----

struct IdentityCase {
  // A nullopt list means the image has no such list at all, which differs from an empty list.
  const char* Name;
  const char* Platform;
  std::optional<std::string> Models;
  std::optional<std::string> Versions;
  const char* Model;
  const char* Version;
};

class BvdtIdentityTest : public inittest::PlatformTest {
 protected:
  // The BIOS answers 11h with Model as the platform's model name.
  void OnPlatform(const std::string& Model) {
    // Copies the fixture's Profile, so only the model name differs from the platform the fixture
    // describes.
    SIM_BIOS_PROFILE profile = Profile;
    // Zeroing the whole field first means no bytes of the old name trail after a shorter new one.
    std::memset(profile.PlatformInfo.ModelName, 0, sizeof(profile.PlatformInfo.ModelName));
    std::memcpy(profile.PlatformInfo.ModelName, Model.data(), Model.size());
    UseProfile(profile);
    // Ready is called after UseProfile, so the platform comes up with the new name.
    Ready();
  }
  std::pair<std::string, std::string> Identity() {
    const CHAR16* model = nullptr;
    const CHAR16* version = nullptr;
    // EXPECT_TRUE rather than ASSERT_TRUE, so the pair is still returned and compared when the
    // call fails.
    EXPECT_TRUE(GetBvdtInfo_FD(&model, &version));
    return {drivertest::Ascii(model), drivertest::Ascii(version)};
  }
  // Every image carries the fixed name "FIXED" and version "0.9", plus whichever lists are given.
  static std::vector<UINT8> Image(std::optional<std::string> Models, std::optional<std::string> Versions) {
    Bvdt table;
    table.ModelName = "FIXED";
    table.Version = "0.9";
    table.Models = Models;
    table.Versions = Versions;
    return fixture::BvdtImage(table);
  }
};

class BvdtSlotIdentityTest : public BvdtIdentityTest, public testing::WithParamInterface<IdentityCase> {};

TEST_P(BvdtSlotIdentityTest, PicksThePlatformsSlot) {
  const IdentityCase& c = GetParam();
  // With flag 1, the image's slot that matches the platform's model name is chosen.
  gSettings.Platform_Check.Flag = 1;
  OnPlatform(c.Platform);
  std::vector<UINT8> image = Image(c.Models, c.Versions);
  ASSERT_TRUE(SetBvdtInfo_FD(image.data(), image.size()));
  // Traced cases: "C" sits in slot 2, but the version list has only two entries, so its version is
  // "N/A". An unlisted or differently cased name falls back to slot 0, "A" and "1.0". With no
  // lists, the fixed fields are used.
  EXPECT_EQ(Identity(), std::make_pair(std::string(c.Model), std::string(c.Version)));
  EXPECT_THAT(DebugLog(), HasSubstr(std::string(" Platform  (") + c.Model + ")\r\n  Version  (" + c.Version + ")\r\n"));
  EXPECT_THAT(DebugLog(), Not(HasSubstr("Multi platform compare")));
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, BvdtSlotIdentityTest,
    testing::Values(IdentityCase{"ListedWithoutVersion", "C", "A,B,,C", "1.0,2.0", "C", "N/A"},
                    IdentityCase{"Listed", "B", "A,B,,C", "1.0,2.0", "B", "2.0"},
                    IdentityCase{"NotListed", "D", "A,B,,C", "1.0,2.0", "A", "1.0"},
                    IdentityCase{"CaseMatters", "b", "A,B,,C", "1.0,2.0", "A", "1.0"},
                    IdentityCase{"FixedFields", "X", std::nullopt, std::nullopt, "FIXED", "0.9"}),
    [](const testing::TestParamInfo<IdentityCase>& Info) { return std::string(Info.param.Name); });

// Before any image is set, and again after an image with no name, the identity is "N/A" for both
// values.
TEST_F(BvdtIdentityTest, IsNotAvailableWithoutTableOrTexts) {
  OnPlatform("X");
  EXPECT_EQ(Identity(), std::make_pair(std::string("N/A"), std::string("N/A")));
  std::vector<UINT8> bare = fixture::BvdtImage(Bvdt{});
  ASSERT_TRUE(SetBvdtInfo_FD(bare.data(), bare.size()));
  EXPECT_EQ(Identity(), std::make_pair(std::string("N/A"), std::string("N/A")));

  std::vector<UINT8> named = Image(std::nullopt, std::nullopt);
  ASSERT_TRUE(SetBvdtInfo_FD(named.data(), named.size()));
  std::vector<UINT8> erased(4096, 0xFF);
  // A failed set after a good one drops the earlier identity back to "N/A".
  EXPECT_FALSE(SetBvdtInfo_FD(erased.data(), erased.size()));
  EXPECT_EQ(Identity(), std::make_pair(std::string("N/A"), std::string("N/A")));
  // The expected log text has the \r\n inside the parentheses, right after the reason.
  EXPECT_THAT(DebugLog(), HasSubstr("<=== SetBvdtInfo_FD (BVDT table signature Not Found\r\n)\r\n"));
}

TEST_F(BvdtIdentityTest, IdentityHoldsAt254Characters) {
  OnPlatform("X");
  // A 300-character model list piece and a 254-character version list piece both come back as 254
  // characters.
  std::vector<UINT8> image = Image(std::string(300, 'L'), std::string(254, 'v'));
  ASSERT_TRUE(SetBvdtInfo_FD(image.data(), image.size()));
  EXPECT_EQ(Identity(), std::make_pair(std::string(254, 'L'), std::string(254, 'v')));
}

struct ListCase {
  const char* Name;
  const char* Platform;
  UINT32 VersionFlag;
  const char* Model;
  const char* Version;
};

class BvdtListIdentityTest : public BvdtIdentityTest, public testing::WithParamInterface<ListCase> {};

TEST_P(BvdtListIdentityTest, PlatformCheckListNamesTheIdentity) {
  const ListCase& c = GetParam();
  // With flag 2, the platform is compared against the PlatformName list instead of the image
  // slots, which the "Multi platform compare" line records.
  gSettings.Platform_Check.Flag = 2;
  // Entry 0 is left empty, and the names that follow are "X" and "Y".
  gSettings.Platform_Check.PlatformName[0][0] = 0;
  std::strcpy(gSettings.Platform_Check.PlatformName[1], "X");
  std::strcpy(gSettings.Platform_Check.PlatformName[2], "Y");
  gSettings.PlatformVersion.Flag = c.VersionFlag;
  std::strcpy(gSettings.PlatformVersion.Version[0], "V1");
  std::strcpy(gSettings.PlatformVersion.Version[1], "V2");
  std::strcpy(gSettings.PlatformVersion.Version[2], "V3");
  OnPlatform(c.Platform);
  std::vector<UINT8> image = Image("A,X", "1.0,7.0");
  ASSERT_TRUE(SetBvdtInfo_FD(image.data(), image.size()));
  EXPECT_EQ(Identity(), std::make_pair(std::string(c.Model), std::string(c.Version)));
  EXPECT_THAT(DebugLog(), HasSubstr("Multi platform compare\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Lists, BvdtListIdentityTest,
                         testing::Values(ListCase{"Matched", "X", 0, "X", "7.0"},
                                         ListCase{"MatchedWithVersions", "X", 1, "X", "V2"},
                                         ListCase{"LastEntryStays", "Z", 0, "Y", "1.0"},
                                         ListCase{"LastEntryWithItsVersion", "Z", 1, "Y", "V3"},
                                         ListCase{"VersionsOnlyForExactlyOne", "Z", 2, "Y", "1.0"}),
                         [](const testing::TestParamInfo<ListCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
