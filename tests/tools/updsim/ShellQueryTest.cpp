// The query an updshell argument vector asks for, found as the driver's
// query order finds it, and where the driver puts the file of -g.
#include <gtest/gtest.h>

#include <filesystem>

#include "Scratch.h"
#include "tools/updsim/ShellQuery.h"

namespace updsim_test {
namespace {

using Strings = std::vector<std::u16string>;

// One row per argument vector: the query expected from it, where nullptr means an update with no
// query, and the file name the driver would take, where empty means none.
struct QueryCase {
  const char* Name;
  Strings Arguments;  // after the program's path
  const char* Query;  // nullptr: an update
  std::u16string FileName;
};

// GoogleTest calls this to print a failing parameter, so it shows the case's name rather than the
// struct's bytes.
void PrintTo(const QueryCase& Case, std::ostream* Out) { *Out << Case.Name; }

// The rows check a fixed order rather than argument order: -h wins even when it comes last,
// options match in any case and with / as well as -, and a name only counts as a file name before
// any option.
const QueryCase kQueries[] = {
    {"Update", {u"NEW.BIN", u"-n"}, nullptr, u"NEW.BIN"},
    {"NothingAtAll", {}, nullptr, u""},
    {"HelpAnyCase", {u"-H"}, "-h", u""},
    {"HelpQuestionMark", {u"/?"}, "-h", u""},
    {"HelpFirstInOrder", {u"saved.bin", u"-g", u"-pw", u"-h"}, "-h", u"saved.bin"},
    {"RegionsBeforePrivate", {u"-priv", u"/PR"}, "-pr", u""},
    {"PrivateEitherName", {u"-ppriv"}, "-priv", u""},
    {"Protection", {u"-pq"}, "-pq", u""},
    {"ImageMap", {u"NEW.BIN", u"-pi"}, "-pi", u"NEW.BIN"},
    {"WholeMap", {u"-pw", u"-g"}, "-pw", u""},
    {"SaveRom", {u"saved.bin", u"-g"}, "-g", u"saved.bin"},
    // The driver splits the joined options at spaces again.
    {"OptionsInOneArgument", {u"saved.bin", u"-n -g"}, "-g", u"saved.bin"},
    // A file name after an option is no file name.
    {"NameAfterAnOption", {u"-g", u"saved.bin"}, "-g", u""},
    {"ExtractWithItsDirectory", {u"-extrFD", u"-h"}, "-h", u""},
    {"Extract", {u"-extrfd", u"out"}, "-extrFD", u""},
    {"ExtraData", {u"-edt4f:logo.jpg"}, "-edt", u""},
    {"ExtraDataOfNoType", {u"-edtdf:x"}, nullptr, u""},
    {"ExtraDataOfNoFormat", {u"-edt4x:1"}, nullptr, u""},
    {"OemCusValueIsNoOption", {u"-OemCus", u"-g"}, nullptr, u""},
    {"SimilarNamesAreNotQueries", {u"-prx", u"-gbe", u"-pdr"}, nullptr, u""},
};

class UpdsimShellQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(UpdsimShellQuery, IsTheFirstOfTheDriversOrder) {
  const updsim::ShellQuery query = updsim::FindShellQuery(GetParam().Arguments);
  if (GetParam().Query == nullptr) {
    // The streamed value is evaluated only when the expectation fails, which is when an option was
    // found.
    EXPECT_FALSE(query.Option.has_value()) << *query.Option;
  } else {
    EXPECT_EQ(query.Option, std::optional<std::string>(GetParam().Query));
  }
  EXPECT_EQ(query.FileName, GetParam().FileName);
}

// The case names become test names, so they must stay unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(Updsim, UpdsimShellQuery, testing::ValuesIn(kQueries),
                         [](const testing::TestParamInfo<QueryCase>& info) { return info.param.Name; });

// The mapping prefix such as FS0: or fs1: is dropped and the rest is joined under the volume;
// parts that exist take their on-disk case (Tools, Saved.BIN), missing parts keep the given case
// (gone, new.bin), and a file name starting with a backslash counts from the root.
TEST(UpdsimDriverFile, JoinsTheDirectoryWithoutItsMappingAndFindsExistingPartsInAnyCase) {
  parcelor_test::ScratchDir dir;
  std::filesystem::create_directories(dir.Path("usb/Tools/Old"));
  dir.Write("usb/Tools/Saved.BIN", {1});
  const std::string usb = dir.Path("usb");
  const std::filesystem::path root = std::filesystem::path(usb).lexically_normal();

  EXPECT_EQ(updsim::DriverFilePath(usb, u"FS0:\\", u"saved.bin"), root / "saved.bin");
  EXPECT_EQ(updsim::DriverFilePath(usb, u"fs1:\\TOOLS", u"saved.bin"), root / "Tools" / "Saved.BIN");
  EXPECT_EQ(updsim::DriverFilePath(usb, u"fs0:\\tools\\old", u"new.bin"), root / "Tools" / "Old" / "new.bin");
  EXPECT_EQ(updsim::DriverFilePath(usb, u"fs0:\\tools", u"\\top.bin"), root / "top.bin") << "from the root";
  EXPECT_EQ(updsim::DriverFilePath(usb, u"fs0:\\gone", u"x.bin"), root / "gone" / "x.bin");

  // Only existing directories come back, empty means the root, and a file of the same name gives
  // nullopt.
  EXPECT_EQ(updsim::ExistingDirectory(usb, u"\\tools\\OLD"), std::optional(root / "Tools" / "Old"));
  EXPECT_EQ(updsim::ExistingDirectory(usb, u""), std::optional(root));
  EXPECT_FALSE(updsim::ExistingDirectory(usb, u"\\tools\\saved.bin")) << "a file is no directory";
  EXPECT_FALSE(updsim::ExistingDirectory(usb, u"\\gone"));
}

TEST(UpdsimDriverFile, GoesToTheFirstUsbVolumeElseTheFirst) {
  using updsim::VolumeOption;
  // The first Usb volume is chosen, here index 1; with no Usb volume, index 0 is chosen.
  EXPECT_EQ(updsim::DriverVolumeIndex({{"a", VolumeKind::Sata}, {"b", VolumeKind::Usb}, {"c", VolumeKind::Usb}}), 1u);
  EXPECT_EQ(updsim::DriverVolumeIndex({{"a", VolumeKind::HardDisk}, {"b", VolumeKind::Emmc}}), 0u);
}

}  // namespace
}  // namespace updsim_test
