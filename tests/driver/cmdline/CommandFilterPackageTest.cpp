// A package's permitted options against the argument vector: whole
// arguments, "/" and "-" alike, letters folded; an empty list permits no
// argument.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "driver/cmdline/CommandFilter.h"
#include "driver/core/Debug.h"
#include "driver/package/Package.h"
#include "tests/driver/cmdline/CommandLineFixture.h"

namespace {
using cmdlinetest::CommandLineTest;

class PackageFilterTest : public CommandLineTest {
 protected:
  // Package mode with Permitted as the header's list of permitted options.
  void Permit(const std::string& Permitted) {
    // The list must be shorter than its slot, so that after the memset a zero byte always ends it.
    ASSERT_LT(Permitted.size(), size_t(PACKAGE_PERMITTED_TEXT_SIZE));
    gPackage.PackageMode = TRUE;
    std::memset(gPackage.RomHeader + PACKAGE_PERMITTED_TEXT_OFFSET, 0, PACKAGE_PERMITTED_TEXT_SIZE);
    std::memcpy(gPackage.RomHeader + PACKAGE_PERMITTED_TEXT_OFFSET, Permitted.data(), Permitted.size());
  }
  bool Filter(const std::vector<std::u16string>& Arguments) {
    // argv[0] is the program path, so the arguments being filtered start at index one.
    std::vector<std::u16string> argv = {u"fs0:\\PKG.EFI"};
    argv.insert(argv.end(), Arguments.begin(), Arguments.end());
    SetArguments(argv);
    // Clearing first makes Screen show only what this filter call printed.
    Env.Screen().ClearTranscripts();
    return ChkFilterArg_pkg();
  }
  static std::string Refusal(const std::string& Argument) {
    return "Error command: " + Argument + " (Not supports on current package)\r\n";
  }
};

struct PackageCase {
  const char* Name;
  std::string Permitted;
  std::vector<std::u16string> Arguments;
  const char* Refused;  // the argument named, nullptr when all pass
};

// It gives gtest a readable case name in failure messages instead of a byte dump.
void PrintTo(const PackageCase& Case, std::ostream* Out) { *Out << Case.Name; }

class PackageFilterCases : public PackageFilterTest, public testing::WithParamInterface<PackageCase> {};

TEST_P(PackageFilterCases, PassOrNameTheFirstArgumentNotListed) {
  const PackageCase& c = GetParam();
  Permit(c.Permitted);
  EXPECT_EQ(Filter(c.Arguments), c.Refused == nullptr);
  EXPECT_EQ(Screen(), c.Refused == nullptr ? "" : Refusal(c.Refused));
}

// (SIZE - 1 - 6) 'x's plus " -last" (6 characters) fill exactly SIZE - 1 bytes, so the last option
// ends right at the terminator.
const std::string kLongest = std::string(PACKAGE_PERMITTED_TEXT_SIZE - 1 - 6, 'x') + " -last";

// With an empty list, the first argument is refused and named even when it is empty. With a
// non-empty list, empty arguments are skipped. Matching is by whole option, so prefixes and longer
// names fail.
const PackageCase kPackageCases[] = {
    {"EitherFormAndCase", "-bios /all", {u"-BIOS", u"/all", u"/Bios", u"-ALL"}, nullptr},
    {"AnOptionNotListed", "-bios /all", {u"-bios", u"-ft:1"}, "-ft:1"},
    {"EmptyListWithoutArguments", "", {}, nullptr},
    {"EmptyListWithAnArgument", "", {u"-bios"}, "-bios"},
    {"EmptyListNamesArgumentOne", "", {u"", u"-n"}, ""},
    {"AValueOnlyAsListed", "-ft:1 -bios", {u"-ft:1", u"-FT:1"}, nullptr},
    {"AnotherValue", "-ft:1 -bios", {u"-ft:2"}, "-ft:2"},
    {"NoPrefixOfAnOption", "-bios", {u"-bio"}, "-bio"},
    {"NoLongerOption", "-bio", {u"-bios"}, "-bios"},
    {"AFileName", "-bios", {u"image.bin"}, "image.bin"},
    {"EmptyArgumentsAreSkipped", "-n", {u"", u"-n", u""}, nullptr},
    {"TheLastOptionOfTheLongestList", kLongest, {u"-last"}, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Package, PackageFilterCases, testing::ValuesIn(kPackageCases),
                         [](const testing::TestParamInfo<PackageCase>& Info) { return std::string(Info.param.Name); });

// Arguments that cannot be listed are refused, named as given.
TEST_F(PackageFilterTest, AnArgumentThatCannotBeListedIsRefused) {
  Permit("-bios");
  // A 401-character argument cannot appear in any list that fits the slot; it is named in full.
  const std::u16string longest = u"-" + std::u16string(400, u'b');
  EXPECT_FALSE(Filter({longest}));
  EXPECT_EQ(Screen(), Refusal(drivertest::Ascii(longest)));
  Permit("-bi?s");
  // A non-ASCII letter does not match the list's '?' in the same position.
  EXPECT_FALSE(Filter({u"-bi\u0151s"}));
}

TEST_F(PackageFilterTest, TheLogShowsTheListAndEachArgument) {
  Permit("-BIOS /all");
  EXPECT_TRUE(Filter({u"/Bios", u"-all"}));
  // Without the debug switch, the filter logs nothing.
  EXPECT_EQ(DebugLog(), "");  // no log without -dbg
  SetDebugSwitch(TRUE);
  const size_t start = DebugLog().size();
  EXPECT_TRUE(Filter({u"/Bios", u"-all"}));
  // The log shows the list and each argument in lower case with "/" turned into "-", so "/Bios"
  // appears as "-bios", with one CMD line per argument.
  EXPECT_EQ(DebugLog().substr(start),
            "===> ChkFilterArg_pkg\r\n"
            "Filter CMD ( -bios -all )\r\n"
            "CMD ( -bios )\r\n"
            "CMD ( -all )\r\n"
            "<=== ChkFilterArg_pkg\r\n");
}

}  // namespace
