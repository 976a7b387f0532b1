// docs/platform-ini.md lists exactly the sections and keys the driver
// reads, with the defaults and kinds of the settings table; and the
// comparison notices each way the document could drift.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/driver/config/PlatformIniDoc.h"

namespace {

// UPD_PLATFORM_INI_DOC names the file. EXPECT rather than ASSERT, since gtest's ASSERT cannot be
// used in a function that returns a value; an unreadable file yields "", which callers then catch.
std::string ReadDocument() {
  std::ifstream in(UPD_PLATFORM_INI_DOC, std::ios::binary);
  EXPECT_TRUE(in.good()) << UPD_PLATFORM_INI_DOC;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One problem per line, for failure messages; the drift test also searches this joined string.
std::string Joined(const std::vector<std::string>& Lines) {
  std::string text;
  for (const std::string& line : Lines) {
    text += line + "\n";
  }
  return text;
}

TEST(PlatformIniDoc, DescribesWhatTheDriverReads) {
  std::string document = ReadDocument();
  ASSERT_FALSE(document.empty());

  std::vector<std::string> problems = inidoc::CompareWithSettingsTable(document);

  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// One edit to the real document and a text that must appear among the problems it causes.
struct DriftCase {
  const char* Name;
  const char* From;  // a text of the document, replaced by To
  const char* To;
  const char* Reported;
};

class PlatformIniDocDrift : public testing::TestWithParam<DriftCase> {};

// Only the first occurrence of From is replaced; the ASSERT stops a case whose text is no longer
// in the document from comparing an unchanged file.
TEST_P(PlatformIniDocDrift, IsReported) {
  const DriftCase& c = GetParam();
  std::string document = ReadDocument();
  size_t at = document.find(c.From);
  ASSERT_NE(at, std::string::npos) << c.From;
  document.replace(at, std::string(c.From).size(), c.To);

  std::string problems = Joined(inidoc::CompareWithSettingsTable(document));

  // Reported only has to be a substring of all the problems joined.
  EXPECT_NE(problems.find(c.Reported), std::string::npos) << problems;
}

// Among these: RunNotUniform widens a row into a run whose second name has another default,
// Condition deletes the note that marks a conditional key, and TableOutsideSection puts a table
// under a heading that closes the section.
INSTANTIATE_TEST_SUITE_P(
    Edits, PlatformIniDocDrift,
    testing::Values(
        DriftCase{"Default", "| `SMIErrorRetry` | number | 5 |", "| `SMIErrorRetry` | number | 6 |",
                  "[Others] `SMIErrorRetry` default: the document says 6, the driver has 5"},
        DriftCase{"TextDefault", "\"Zephrun.Log\"", "empty", "[Log_file] `FileName` default"},
        DriftCase{"MissingKey", "| `Elapse` | switch | 0 | The progress bar also shows the seconds elapsed. |\n", "",
                  "[UI] `Elapse` is read but not listed"},
        DriftCase{"UnknownKey", "| `Elapse` | switch | 0 |", "| `Bogus` | switch | 0 | x |\n| `Elapse` | switch | 0 |",
                  "[UI] `Bogus` is listed where the driver reads [UI] `Elapse`"},
        DriftCase{"RunTooLong", "`Type#00` … `Type#fe`", "`Type#00` … `Type#ff`",
                  "`Type#ff` is not one run of names read"},
        DriftCase{"RunNotUniform", "| `ErrorMsg05` | text | \"Model name compare error!\" |",
                  "| `ErrorMsg05` … `ErrorMsg06` | text | \"Model name compare error!\" |",
                  "[CommonFlash] `ErrorMsg06` default"},
        DriftCase{"Kind", "| `Level` | number (at most 4) |", "| `Level` | number |",
                  "[Log_file] `Level` kind \"number\""},
        DriftCase{"Condition", "Read only when `Pause` is 1.", "",
                  "[FlashComplete] `PauseWarning` is read only under a condition"},
        DriftCase{"SectionName", "### [AutoWakeup]", "### [AutoWakeUp]",
                  "[AutoWakeup] is read but has no heading"},
        DriftCase{"TableOutsideSection", "## Message texts", "## Message texts\n\n| Key | Kind | Default | Meaning |",
                  "a settings table outside a section heading"}),
    [](const testing::TestParamInfo<DriftCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
