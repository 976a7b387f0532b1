// SetIniString: the one edit of the current INI text, which the getters
// and the override variable then see.
#include <gtest/gtest.h>

#include <string>

#include "driver/config/IniText.h"
#include "driver/config/Settings.h"
#include "driver/config/Sources.h"
#include "tests/driver/config/ConfigFixture.h"

namespace {

// The text is copied by its reported length rather than up to a NUL, and a null text reads as
// empty.
std::string CurrentText() {
  UINT32 length = 0;
  const CHAR8* text = CurrentIniText(&length);
  return text == nullptr ? std::string() : std::string(text, length);
}

struct EditCase {
  std::string Name;
  std::string Text;
  std::string Section;
  std::string Key;
  std::string Expected;
  std::string Reason;  // of the exit trace
};

// Lets gtest show a failing case by its Name alone.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.Name; }

class SetIniStringTest : public ConfigTest, public testing::WithParamInterface<EditCase> {};

TEST_P(SetIniStringTest, ChangesWhatTheGettersRead) {
  const EditCase& c = GetParam();
  // An empty Text installs nothing, so NoTextAtAll edits with no current text at all.
  if (!c.Text.empty()) {
    Install(c.Text);
  }
  LogOn();
  // The exit trace checked below is looked for with the log at level 4.
  gSettings.Log_file.Level = 4;
  ASSERT_TRUE(SetIniString(c.Section.c_str(), c.Key.c_str(), "1"));
  EXPECT_EQ(CurrentText(), c.Expected);
  // With Reason "Key not found" this looks for "<=== SetIniString (Key not found)\r\n"; with no
  // reason the name ends the trace.
  const std::string exit = c.Reason.empty() ? "<=== SetIniString\r\n" : "<=== SetIniString (" + c.Reason + ")\r\n";
  EXPECT_NE(Logged().find(exit), std::string::npos) << Logged();
  // The trailing NUL the lookups rely on follows the new text.
  UINT32 length = 0;
  EXPECT_EQ(CurrentIniText(&length)[length], 0);
  // A default of 7 would show that the key was not found, so reading 1 proves that the getter sees
  // the edit.
  EXPECT_EQ(GetIniDecimal(c.Section.c_str(), c.Key.c_str(), 7), 1u);
}

// The expected texts show the rules: section and key come out in lower case, even when the input
// used capitals; the input's line ends are kept; a missing key goes right after its section
// header; and a missing section is appended after an empty line, with no line end after the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetIniStringTest,
    testing::Values(
        EditCase{"SameLengthInPlace", "[region]\r\nbios=0\r\ngbe=1\r\n", "region", "bios",
                 "[region]\r\nbios=1\r\ngbe=1\r\n", ""},
        EditCase{"ShorterValue", "[region]\r\nbios=100\r\ngbe=1\r\n", "region", "bios",
                 "[region]\r\nbios=1\r\ngbe=1\r\n", ""},
        EditCase{"LongerValue", "[region]\r\nbios=\r\ngbe=1\r\n", "region", "bios", "[region]\r\nbios=1\r\ngbe=1\r\n",
                 ""},
        EditCase{"ValueAtTheEnd", "[region]\r\nbios=0", "region", "bios", "[region]\r\nbios=1", ""},
        EditCase{"NamesInAnyCase", "[Region]\r\nBIOS=0\r\n", "Region", "BIOS", "[region]\r\nbios=1\r\n", ""},
        EditCase{"LineFeedOnlyText", "[region]\nbios=0\ngbe=1\n", "region", "bios", "[region]\nbios=1\ngbe=1\n", ""},
        EditCase{"MissingKeyFollowsTheHeader", "[ui]\r\nelapse=1\r\n[region]\r\ngbe=1\r\n", "region", "bios",
                 "[ui]\r\nelapse=1\r\n[region]\r\nbios=1\r\ngbe=1\r\n", "Key not found"},
        EditCase{"MissingSectionIsAppended", "[ui]\r\nelapse=1\r\n", "region", "bios",
                 "[ui]\r\nelapse=1\r\n\r\n[region]\r\nbios=1", "Section not found"},
        EditCase{"NoTextAtAll", "", "region", "bios", "\r\n[region]\r\nbios=1", "Section not found"},
        // The section's name inside a key is no section, and another key
        // that begins with the key's name is not the key.
        EditCase{"NameInsideAKey", "[others]\r\nenableprotectionregionmovement=0\r\n", "region", "bios",
                 "[others]\r\nenableprotectionregionmovement=0\r\n\r\n[region]\r\nbios=1", "Section not found"},
        EditCase{"KeyNamePrefix", "[region]\r\ngbe=0\r\n[biosversionformat]\r\nbiosvfenable=0\r\n", "region", "bios",
                 "[region]\r\nbios=1\r\ngbe=0\r\n[biosversionformat]\r\nbiosvfenable=0\r\n", "Key not found"}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.Name; });

class SetIniStringFailureTest : public ConfigTest {};

TEST_F(SetIniStringFailureTest, AFailedAllocationLeavesTheTextAsItWas) {
  const std::string text = "[ui]\r\nelapse=1\r\n";
  Install(text);
  // Every allocation, then only the new text's.
  for (UINT64 smallest : {1, 30}) {
    // Threshold 1 fails every allocation. Threshold 30 fails only the new text: 16 installed bytes
    // plus 18 for "\r\n[region]\r\nbios=1" make 34.
    Env.Memory().FailAllocationsOfAtLeast(smallest);
    EXPECT_FALSE(SetIniString("region", "bios", "1")) << smallest;
    Env.Memory().ClearAllocationFailures();
    EXPECT_EQ(CurrentText(), text) << smallest;
  }
}

TEST_F(SetIniStringFailureTest, NamesLongerThanTheGettersTakeAreRefused) {
  const std::string text = "[ui]\r\nelapse=1\r\n";
  Install(text);
  // One character past each limit is refused, and the installed text stays as it was.
  EXPECT_FALSE(SetIniString(std::string(INI_SECTION_NAME_MAX + 1, 's').c_str(), "bios", "1"));
  EXPECT_FALSE(SetIniString("region", std::string(INI_KEY_NAME_MAX + 1, 'k').c_str(), "1"));
  EXPECT_EQ(CurrentText(), text);
}

}  // namespace
