// The query commands of the command line: each answers after the
// handshake, changes nothing on the flash part, and ends the run as done.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/bios/handlers/ExtraData.h"
#include "sim/bios/handlers/FlashHandlers.h"
#include "tests/driver/flows/ShellFlowFixture.h"

namespace {
using namespace flowtest;

bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }

class ShellQuery : public ShellFlowTest {};

TEST_F(ShellQuery, SaveRomWritesTheCurrentRomBlockByBlock) {
  StartPlatform(FlowProfile());

  EXPECT_TRUE(RunShell({u"ROM.BIN", u"-g", u"-dbg"}));

  EXPECT_EQ(FileBytes("usb", "ROM.BIN"), std::string(OldRom.begin(), OldRom.end()));
  EXPECT_EQ(Calls(0x14), kBlocks);
  EXPECT_EQ(Calls(0x15), 0u);
  const std::string raw = Env.Screen().RawTranscript();
  EXPECT_TRUE(Has(raw, "\r\n                           Read Current ROM Start\r\n\r\n")) << raw;
  EXPECT_TRUE(Has(raw, "\r                           Read Progress:  50% ")) << raw;
  EXPECT_TRUE(Has(raw, "\r                           Read Progress: 100% ")) << raw;
  EXPECT_TRUE(Has(raw, "\r                           Read Progress: Completed\r\n\r\n")) << raw;
  EXPECT_FALSE(Has(raw, "ME is locked")) << raw;
  EXPECT_TRUE(ShellEndedWith("Query command"));
  EXPECT_TRUE(RomIs(OldRom));
}

// The BIOS keeps a locked ME region back: the saved file holds zeros there
// and the user is told the region is invalid.
TEST_F(ShellQuery, SaveRomWithALockedMeRegionWarns) {
  constexpr UINT32 kMeOffset = 0x10000;
  constexpr UINT32 kMeSize = 0x8000;
  SIM_BIOS_PROFILE profile = FlowProfile();
  profile.CurrentRegions.Entries[profile.CurrentRegions.Count++] =
      SIM_BIOS_MAP_ENTRY{SIM_BIOS_DESCRIPTOR_REGION_ME, {}, kMeOffset, kMeSize, 0};
  profile.LockedRanges[profile.LockedRangeCount++] = SIM_BIOS_RANGE{kBase + kMeOffset, kMeSize};
  StartPlatform(profile);

  EXPECT_TRUE(RunShell({u"ROM.BIN", u"-g"}));

  std::string expected(OldRom.begin(), OldRom.end());
  expected.replace(kMeOffset, kMeSize, std::string(kMeSize, '\0'));
  EXPECT_EQ(FileBytes("usb", "ROM.BIN"), expected);
  EXPECT_TRUE(Has(Screen(), "Read Progress: Completed\n\nWarning!\nME is locked. The ME region of the saved file is invalid.\n"))
      << Screen();
}

// An older, longer file of that name keeps none of its bytes.
TEST_F(ShellQuery, SaveRomReplacesALongerFile) {
  StartPlatform(FlowProfile());
  PutFile("usb", "ROM.BIN", std::string(kRomSize + 100, 'x'));

  EXPECT_TRUE(RunShell({u"ROM.BIN", u"-g"}));

  EXPECT_EQ(FileBytes("usb", "ROM.BIN"), std::string(OldRom.begin(), OldRom.end()));
}

// A query always counts as done, also when it could not do its work.
TEST_F(ShellQuery, SaveRomToAFileThatCannotBeCreatedStillEndsAsDone) {
  StartPlatform(FlowProfile());

  EXPECT_TRUE(RunShell({u"NODIR\\ROM.BIN", u"-g", u"-dbg"}));

  EXPECT_TRUE(Has(Screen(), "\nError: Save ROM to file (NODIR\\ROM.BIN) failed!\n")) << Screen();
  EXPECT_TRUE(ShellEndedWith("Query command"));
}

TEST_F(ShellQuery, SaveRomWithoutAFileNameSaysSo) {
  StartPlatform(FlowProfile());

  EXPECT_TRUE(RunShell({u"-g"}));

  EXPECT_TRUE(Has(Screen(), "\nError: No filename input!\n")) << Screen();
  EXPECT_EQ(Calls(0x14), 0u);
}

TEST_F(ShellQuery, SaveRomStopsAtAFailedBlockRead) {
  StartPlatform(FlowProfile());
  Fail(0x14, 0x82, 3);

  EXPECT_TRUE(RunShell({u"ROM.BIN", u"-g"}));

  EXPECT_TRUE(Has(Screen(), "\nError: command -g fail. (Telux fail)\n")) << Screen();
}

// Without arguments the flow shows the banner with the full version and
// the usage, and ends as done.
TEST_F(ShellQuery, NoArgumentsShowTheUsage) {
  StartPlatform(FlowProfile());
  Env.Keys().QueueText(u"kk");

  EXPECT_TRUE(RunShell({}));

  EXPECT_TRUE(Has(Screen(), "1.3p.00")) << Screen();
  EXPECT_TRUE(Has(Screen(), "Usage: Zephrun-S.exe filename [Option]")) << Screen();
  EXPECT_TRUE(Has(Screen(), "-vrt:Times        When verify error, retry how many times.")) << Screen();
  EXPECT_TRUE(RomIs(OldRom));
}

// -edt: every item reaches the BIOS and the run ends as a query, with no
// configuration loaded and nothing flashed.
TEST_F(ShellQuery, ExtraDataReachesTheBiosByType) {
  PutFile("usb", "LOGO.BIN", std::string(0x48000, 'L'));
  StartPlatform(FlowProfile());

  EXPECT_TRUE(RunShell({u"-edt9w:0x1234", u"/EDT4F:LOGO.BIN", u"-dbg"}));

  UINT32 length = 0;
  const UINT8* word = SimBiosExtraDataItem(Bios.get(), 9, &length);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(std::string(word, word + length), "\x34\x12");
  const UINT8* logo = SimBiosExtraDataItem(Bios.get(), 4, &length);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(std::string(logo, logo + length), std::string(0x48000, 'L'));
  EXPECT_EQ(Calls(0x42), 1u + 5u);
  EXPECT_NE(Screen().find("Update type - 0x9\n                           Update type - 0x4\n"
                          "                           Update Progress: Completed\n"),
            std::string::npos)
      << Screen();
  EXPECT_TRUE(ShellEndedWith("Query command"));
  EXPECT_EQ(Calls(0x15), 0u);
}

// A failed item does not make the query fail.
TEST_F(ShellQuery, ExtraDataThatCannotBeReadStillEndsAsDone) {
  StartPlatform(FlowProfile());

  EXPECT_TRUE(RunShell({u"-edt4f:GONE.JPG", u"-dbg"}));

  EXPECT_NE(Screen().find("Load file (GONE.JPG) fail."), std::string::npos) << Screen();
  EXPECT_EQ(Screen().find("Update Progress: Completed"), std::string::npos) << Screen();
  EXPECT_EQ(Calls(0x41), 0u);
  EXPECT_TRUE(ShellEndedWith("Query command"));
}

// Under a command filter -edt has no bit: it is refused before anything runs.
TEST_F(ShellQuery, ExtraDataIsRefusedUnderACommandFilter) {
  SIM_BIOS_PROFILE profile = FlowProfile();
  profile.Handshake.CommandFilterPresent = 1;
  std::fill(profile.Handshake.CommandFilter, profile.Handshake.CommandFilter + 8, UINT8(0xFF));
  StartPlatform(profile);

  EXPECT_FALSE(RunShell({u"-edt9w:1"}));

  EXPECT_NE(Screen().find("Error command: -edt9w:1 (Not supports on current platform)"), std::string::npos)
      << Screen();
  EXPECT_EQ(Calls(0x41), 0u);
  EXPECT_EQ(Calls(0x42), 0u);
}

struct QueryCase {
  const char* Name;
  std::vector<std::u16string> Arguments;
  const char* Screen;
};

class ShellQueries : public ShellFlowTest, public testing::WithParamInterface<QueryCase> {};

TEST_P(ShellQueries, AnswerAndEndAsDone) {
  const QueryCase& c = GetParam();
  PutImage("NEW.BIN", NewImage);
  StartPlatform(FlowProfile());
  Env.Keys().QueueText(u"kk");

  EXPECT_TRUE(RunShell(c.Arguments));

  EXPECT_TRUE(Has(Screen(), c.Screen)) << Screen();
  EXPECT_EQ(Calls(0x15), 0u);
  EXPECT_TRUE(RomIs(OldRom));
}

const QueryCase kQueries[] = {
    {"Help", {u"-h"}, "-h                This flash utility help."},
    {"HelpBeforeEveryOtherQuery", {u"ROM.BIN", u"-g", u"-?"}, "Usage: Zephrun-S.exe filename [Option]"},
    {"ProtectionMap", {u"-pq"}, "Protection Region MAP"},
    {"PrivateMap", {u"-ppriv"}, "Private Region MAP"},
    {"ImageRomMap", {u"NEW.BIN", u"-pi"}, ""},
    {"ExtractOutsidePackageMode", {u"-extrFD"}, "       command -extrFD supports in package mode ONLY.\n"},
    {"ExtraData", {u"-edt4s:x"}, "Update type - 0x4\n                           Update Progress: Completed\n"},
};

INSTANTIATE_TEST_SUITE_P(Flow, ShellQueries, testing::ValuesIn(kQueries),
                         [](const testing::TestParamInfo<QueryCase>& info) { return info.param.Name; });
}  // namespace
