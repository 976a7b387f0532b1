// Which [UpdateOEMME] values may reach the shell script, and the script
// line they make.
#include <gtest/gtest.h>

#include <string>

#include "driver/companion/MeOem.h"

namespace {

struct ValueCase {
  std::string Value;
  bool Plain;
};

class MeFileNameValuesTest : public testing::TestWithParam<ValueCase> {};

TEST_P(MeFileNameValuesTest, OnlyPlainFileNamesAreTaken) {
  const ValueCase& c = GetParam();
  // The size passed counts the terminator, as a settings field would.
  EXPECT_EQ(IsPlainMeFileName(c.Value.c_str(), c.Value.size() + 1), c.Plain ? TRUE : FALSE) << c.Value;
}

// Letters, digits, dot, underscore, dash, colon and backslash pass; empty names, shell characters,
// spaces, control or non-ASCII bytes, any "..", a leading dash, forward slash and comma are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Values, MeFileNameValuesTest,
    testing::Values(ValueCase{"ME.bin", true}, ValueCase{"ME_11-8.bin", true}, ValueCase{"fs0:\\ME\\ME.bin", true},
                    ValueCase{"ME.BIN.v2", true}, ValueCase{"", false}, ValueCase{"ME.bin;reset", false},
                    ValueCase{"ME.bin&reset", false}, ValueCase{"ME.bin|more", false}, ValueCase{"ME.bin>out", false},
                    ValueCase{"ME.bin<in", false}, ValueCase{"\"ME.bin\"", false}, ValueCase{"'ME.bin'", false},
                    ValueCase{"`ME.bin`", false}, ValueCase{"%path%ME.bin", false}, ValueCase{"ME^.bin", false},
                    ValueCase{"ME.bin#x", false}, ValueCase{"ME bin", false}, ValueCase{"ME\tbin", false},
                    ValueCase{"ME.bin\r\nreset", false}, ValueCase{"ME\x01.bin", false},
                    ValueCase{"ME\x7F.bin", false}, ValueCase{"ME\xE9.bin", false}, ValueCase{"..\\ME.bin", false},
                    ValueCase{"ME\\..\\x.bin", false}, ValueCase{"ME..bin", false}, ValueCase{"-f", false},
                    ValueCase{"-ME.bin", false}, ValueCase{"ME/x.bin", false}, ValueCase{"ME.bin,x", false}));

class MeCommandValuesTest : public testing::TestWithParam<ValueCase> {};

TEST_P(MeCommandValuesTest, OnlyPlainArgumentsAreTaken) {
  const ValueCase& c = GetParam();
  // An empty command is taken, unlike an empty file name.
  EXPECT_EQ(IsPlainMeCommand(c.Value.c_str(), c.Value.size() + 1), c.Plain ? TRUE : FALSE) << c.Value;
}

// Words must be joined by single spaces with none at either end; ".." is accepted here although
// file names refuse it.
INSTANTIATE_TEST_SUITE_P(
    Values, MeCommandValuesTest,
    testing::Values(ValueCase{"", true}, ValueCase{"-allowsv", true}, ValueCase{"-allowsv -y", true},
                    ValueCase{"-oemid=1234 /partid:FTPR fs0:\\log.txt ..\\x", true},
                    ValueCase{"-y;reset", false}, ValueCase{"-y && reset", false}, ValueCase{"-y|more", false},
                    ValueCase{"-y > out", false}, ValueCase{"-y <in", false}, ValueCase{"\"-y\"", false},
                    ValueCase{"'-y'", false}, ValueCase{"`-y`", false}, ValueCase{"%1", false},
                    ValueCase{"-y^", false}, ValueCase{"-y #comment", false}, ValueCase{"-y  -z", false},
                    ValueCase{" -y", false}, ValueCase{"-y ", false}, ValueCase{" ", false},
                    ValueCase{"-y\t-z", false}, ValueCase{"-y\r\nreset", false}, ValueCase{"-y\x1B", false},
                    ValueCase{"-y\x7F", false}, ValueCase{"-\xC3\xA9", false}, ValueCase{"-y,z", false}));

// A field with no terminator inside its size is refused even when every character is accepted;
// "ME.b" with size 5 has room for its terminator.
TEST(MeOemValuesBoundsTest, TextFillingItsFieldIsRefused) {
  const char name[4] = {'M', 'E', '.', 'b'};  // no terminator inside the field
  const char command[3] = {'-', 'y', 'z'};

  EXPECT_FALSE(IsPlainMeFileName(name, sizeof(name)));
  EXPECT_FALSE(IsPlainMeCommand(command, sizeof(command)));
  EXPECT_TRUE(IsPlainMeFileName("ME.b", 5));
  EXPECT_TRUE(IsPlainMeCommand("-yz", 4));
}

struct LineCase {
  const char* File;
  const char* Command;
  std::string Line;
};

class MeScriptLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(MeScriptLineTest, NamesTheToolTheFileAndTheCommand) {
  const LineCase& c = GetParam();
  CHAR8 line[OEM_ME_SCRIPT_LINE_SIZE];

  // Returns the length without the terminator, which is written at line[length].
  UINTN length = BuildOemMeScriptLine(c.File, c.Command, line, sizeof(line));

  EXPECT_EQ(std::string(line, length), c.Line);
  EXPECT_EQ(line[length], 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, MeScriptLineTest,
                         testing::Values(LineCase{"ME.bin", "", "FwUpdLcl.efi -f ME.bin "},
                                         LineCase{"ME.bin", "-allowsv -y", "FwUpdLcl.efi -f ME.bin -allowsv -y"},
                                         LineCase{"fs0:\\me\\ME.bin", "-y", "FwUpdLcl.efi -f fs0:\\me\\ME.bin -y"}));

TEST(MeScriptLineBoundsTest, TheLongestValuesFitAndALineTooLongIsRefused) {
  const std::string longest(1023, 'a');
  CHAR8 line[OEM_ME_SCRIPT_LINE_SIZE];
  CHAR8 small[24];

  // 12 bytes of tool name, 4 of " -f ", the name, one space and the command: 12 + 4 + 1023 + 1 +
  // 1023 = 2063.
  EXPECT_EQ(BuildOemMeScriptLine(longest.c_str(), longest.c_str(), line, sizeof(line)), 12u + 4 + 1023 + 1 + 1023);
  // "FwUpdLcl.efi -f ME.bin " is 23 bytes, so with its terminator it fills all 24; one more byte
  // of command gives 0, a refusal.
  EXPECT_EQ(BuildOemMeScriptLine("ME.bin", "", small, sizeof(small)), 23u);  // exactly fits with its terminator
  EXPECT_EQ(BuildOemMeScriptLine("ME.bin", "x", small, sizeof(small)), 0u);
}

}  // namespace
